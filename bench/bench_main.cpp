// veltrane_bench: every benchmark of the filter in one run, printed as one table with the
// targets' ratios and written as JSON. `make bench` runs it; options of its own:
//   --out=DIR               where the JSON and callgrind files go (default out/bench)
//   --clip=PATH             the 720x480 8-bit clip file, made if missing (default in the build folder)
//   --clip-frames=N         its length (default 60)
//   --i686-frame-cost=PATH  veltrane_frame_cost of the i686 build, for the x87 kernels as they ship
//   --ffmpeg=PATH, --valgrind=PATH  (default: found in PATH)
//   --rounds=N              rounds of the i686 frames and of the ffmpeg comparison (default 5)
//   --repetitions=N         repetitions of each Google Benchmark case, the best counting (default 7)
//   --quick                 no callgrind counts, no ffmpeg comparison, no end-to-end runs
// Anything else goes to Google Benchmark (--benchmark_filter=... and so on).

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/measurements.h"
#include "bench/report.h"
#include "bench/synthetic_clip.h"
#include "filter/kernels.h"
#include "simd/cpu_detect.h"
#include "tool/system/heap_tuning.h"

namespace {

struct Options {
  std::string out_dir = "out/bench";
  std::string clip = VELTRANE_BENCH_CLIP;
  int32_t clip_frames = 60;
  std::string i686_frame_cost;
  std::string ffmpeg = "ffmpeg";
  std::string valgrind = "valgrind";
  int32_t rounds = 5;
  int32_t repetitions = 7;
  bool quick = false;
};

bool take(const std::string& arg, const char* name, std::string& value) {
  const std::string prefix = std::string(name) + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

// Our own options out of argv; Google Benchmark's stay.
Options parse(int& argc, char** argv) {
  Options o;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (take(arg, "--out", o.out_dir) || take(arg, "--clip", o.clip) || take(arg, "--ffmpeg", o.ffmpeg) ||
        take(arg, "--valgrind", o.valgrind) || take(arg, "--i686-frame-cost", o.i686_frame_cost)) {
    } else if (take(arg, "--clip-frames", value)) {
      o.clip_frames = std::max(5, std::stoi(value));
    } else if (take(arg, "--rounds", value)) {
      o.rounds = std::max(1, std::stoi(value));
    } else if (take(arg, "--repetitions", value)) {
      o.repetitions = std::max(1, std::stoi(value));
    } else if (arg == "--quick") {
      o.quick = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return o;
}

std::string processor_name() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

// The one-minute load average, as /proc/loadavg gives it; "?" where there is none.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string first;
  return in >> first ? first : "?";
}

// Keeps the best repetition ("min") of every case; prints one line per case to standard error to
// show progress.
class Collector : public benchmark::BenchmarkReporter {
 public:
  explicit Collector(bench::Results& results) : results_(results) {}
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "min") continue;
      bench::CaseResult c;
      c.iterations = run.iterations;
      if (run.error_occurred) {
        c.error = run.error_message;
      } else {
        c.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        c.cpu_seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        for (const auto& [name, counter] : run.counters) c.counters[name] = counter.value;
      }
      const std::string name = run.run_name.function_name;
      std::fprintf(stderr, "  %s\n", name.c_str());
      results_.cases[name] = c;
    }
  }

 private:
  bench::Results& results_;
};

}  // namespace

int main(int argc, char** argv) {
  // A program fed through a pipe that ends early must not end this one.
  std::signal(SIGPIPE, SIG_IGN);
  // Every case runs with the heap settings of the veltrane tool, the process that hosts the plug-in
  // here.
  tool::keep_frame_buffers_in_heap();
  Options options = parse(argc, argv);
  std::filesystem::create_directories(options.out_dir);
  const std::string gbench_json = "--benchmark_out=" + options.out_dir + "/google-benchmark.json";
  std::vector<char*> args(argv, argv + argc);
  args.push_back(const_cast<char*>(gbench_json.c_str()));
  int gbench_argc = static_cast<int>(args.size());
  benchmark::Initialize(&gbench_argc, args.data());
  if (benchmark::ReportUnrecognizedArguments(gbench_argc, args.data())) return 2;

  bench::Results results;
  results.processor = processor_name();
  results.load_before = load_average();
  std::vector<int32_t> variants;
  for (int32_t v : {VARIANT_FPU, VARIANT_SSE, VARIANT_3DNOW}) {
    (variant_runs_here(v) ? results.variants : results.variants_not).push_back(variant_name(v));
    if (variant_runs_here(v)) variants.push_back(v);
  }

  std::fprintf(stderr, "veltrane_bench: clip %s\n", options.clip.c_str());
  bench::ensure_clip_file(options.clip, options.clip_frames);
  bench::register_benchmarks(variants, options.clip, options.repetitions);
  std::fprintf(stderr, "veltrane_bench: Google Benchmark cases\n");
  Collector collector(results);
  benchmark::JSONReporter file_reporter;
  benchmark::RunSpecifiedBenchmarks(&collector, &file_reporter);
  benchmark::Shutdown();

  if (!options.quick) {
    std::fprintf(stderr, "veltrane_bench: the i686 build's frames\n");
    const std::string i686 = options.i686_frame_cost.empty() ? "veltrane_frame_cost (i686)" : options.i686_frame_cost;
    // Rounds that alternate the variants, so that a burst of other work on the machine does not
    // fall on one variant alone; the best frame of all rounds counts.
    for (const char* v : {"fpu", "sse", "3dnow"}) results.i686_times.push_back(bench::time_frame(i686, "i686", v, 10));
    for (int32_t round = 1; round < options.rounds; ++round) {
      for (bench::FrameTime& best : results.i686_times) {
        if (!best.measured) continue;
        const bench::FrameTime again = bench::time_frame(i686, "i686", best.variant, 10);
        if (again.measured && again.milliseconds < best.milliseconds) best.milliseconds = again.milliseconds;
      }
    }
    std::fprintf(stderr, "veltrane_bench: instruction counts under callgrind\n");
    for (const char* v : {"fpu", "sse", "3dnow"}) {
      results.counts.push_back(
          bench::count_instructions(options.valgrind, VELTRANE_FRAME_COST, "native", v, options.out_dir));
    }
    for (const char* v : {"fpu", "sse", "3dnow"}) {
      results.counts.push_back(bench::count_instructions(options.valgrind, i686, "i686", v, options.out_dir));
    }
    std::fprintf(stderr, "veltrane_bench: comparison with ffmpeg's dedot\n");
    const int32_t variant = variant_runs_here(VARIANT_SSE) ? VARIANT_SSE : VARIANT_FPU;
    results.ffmpeg = bench::compare_with_ffmpeg(options.ffmpeg, options.clip, variant, options.rounds);
    std::fprintf(stderr, "veltrane_bench: the tool end to end, by threads, and ffmpeg's dedot\n");
    results.throughput =
        bench::measure_throughput(VELTRANE_TOOL, options.ffmpeg, options.out_dir, options.rounds, true);
  } else {
    results.ffmpeg.note = "skipped (--quick)";
    results.throughput.memory.note = "skipped (--quick)";
  }

  results.load_after = load_average();
  const std::vector<bench::Ratio> ratios = bench::ratios_of(results);
  std::printf(
      "\nVeltrane benchmarks on %s (load average %s before, %s after: other work on the machine only adds time)\n\n%s",
      results.processor.c_str(), results.load_before.c_str(), results.load_after.c_str(),
      bench::table_of(results, ratios).c_str());
  const std::string json_path = options.out_dir + "/results.json";
  std::ofstream(json_path) << bench::json_of(results, ratios);
  std::printf("\nJSON: %s and %s/google-benchmark.json\n", json_path.c_str(), options.out_dir.c_str());
  return 0;
}
