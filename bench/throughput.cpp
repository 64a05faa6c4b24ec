/*
 * Times the veltrane program, ffmpeg and two in-process paths on the same clips, and gathers one
 * row per combination of program, clip and thread setting. measure_throughput prepares the clips
 * first, then runs each command through best_run, adds the in-process rows and the reader and
 * writer limits for each clip, and ends with the optional long run that samples memory. A row that
 * could not be measured stays in the list with its measured flag unset, and find_run passes over
 * it. The commands that write a real file share one output path, so the runs must follow one
 * another.
 */
#include "bench/throughput.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "bench/child_process.h"
#include "bench/synthetic_clip.h"
#include "bench/tool_run.h"
#include "filter/kernels.h"
#include "simd/cpu_detect.h"
#include "simd/stream_copy_blocks.h"
#include "tool/formats/frame_source.h"
#include "tool/formats/y4m_stream.h"
#include "tool/system/byte_streams.h"

namespace bench {
namespace {

// The clip file names in measure_throughput spell out this count, so the two have to change
// together.
constexpr int64_t CLIP_FRAMES = 150;
// Not a multiple of the clip length: 133 whole clips give 19950 frames and a last pass sends the
// remaining 50.
constexpr int64_t LONG_RUN_FRAMES = 20000;
constexpr int32_t LONG_RUN_THREADS = 15;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The best of `rounds` runs of the command; the output file goes into work_dir.
EndToEnd best_run(const std::string& what, const ThroughputClip& clip, const std::string& threads,
                  std::vector<std::string> command, int32_t rounds) {
  EndToEnd e;
  e.what = what;
  e.clip = clip.name;
  e.threads = threads;
  e.frames = clip.frames;
  e.command = command;
  // Start value for the minimum below, larger than any real time; at least one round is needed to
  // replace it.
  e.seconds = 1e300;
  e.cpu_seconds = 1e300;
  for (int32_t round = 0; round < rounds; ++round) {
    const ChildRun run = run_child(command);
    // One failed round discards the whole row, earlier good rounds included. The times go back to
    // 0 so that 1e300 does not reach the report, and the return comes before measured is set.
    if (run.exit_status != 0) {
      e.note = what + " failed (exit status " + std::to_string(run.exit_status) + ")";
      e.seconds = 0;
      e.cpu_seconds = 0;
      return e;
    }
    // The two minima are independent, so the elapsed time and the CPU time may come from different
    // rounds.
    e.seconds = std::min(e.seconds, run.seconds);
    e.cpu_seconds = std::min(e.cpu_seconds, run.cpu_seconds);
  }
  e.measured = true;
  return e;
}

// Reads every frame of the clip as the threaded run's reader does (into a frame used again and
// again), and converts each back and writes it as its writer does, with nothing replaced; the time of
// each stage per frame. The luma planes are made outside the time: the workers make them.
StreamBound stream_bound(const ThroughputClip& clip, const std::string& out_path) {
  // An exception from opening, reading or writing ends in the empty handler below, and the bound
  // is returned without measured being set.
  StreamBound bound;
  bound.clip = clip.name;
  try {
    tool::FileInput input(clip.path);
    tool::ByteReader reader(input);
    tool::Y4mSource source(reader);
    tool::Y4mSink sink(source.header());
    tool::FileOutput output(out_path);
    sink.write_header(output);
    const int32_t width = source.width();
    const int32_t height = source.height();
    std::vector<int16_t> luma(static_cast<size_t>(width) * height);
    tool::StreamFrame frame;
    double read_seconds = 0;
    double write_seconds = 0;
    int64_t frames = 0;
    while (true) {
      const Clock::time_point read_start = Clock::now();
      // The read that finds the end of the stream leaves the loop before its time is added, so
      // only reads that gave a frame count.
      if (!source.read_frame(frame)) break;
      read_seconds += since(read_start);
      source.to_luma(frame, luma.data(), width);
      const Clock::time_point write_start = Clock::now();
      // The same luma buffer is passed for both planes, so the writer finds no difference between
      // them to store.
      sink.write_frame(frame, tool::LumaPlanes{luma.data(), luma.data(), width, height, width}, output);
      // Flushing inside the timed section charges each frame with its own output instead of
      // leaving it buffered for a later one.
      output.flush();
      write_seconds += since(write_start);
      ++frames;
    }
    output.close();
    if (frames == 0 || read_seconds <= 0 || write_seconds <= 0) return bound;
    bound.read_fps = static_cast<double>(frames) / read_seconds;
    bound.write_fps = static_cast<double>(frames) / write_seconds;
    bound.measured = true;
  } catch (const std::exception&) {
  }
  return bound;
}

// The resident size of a running program, from /proc; 0 when it cannot be read.
double resident_megabytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line holds a size in kB after the six characters of its label; stod skips the blanks and
    // stops at the unit, so 51200 kB gives 50.
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// `veltrane --threads N - /dev/null` over LONG_RUN_FRAMES frames of the synthetic clip, repeated,
// through a pipe; its resident size is read every time a clip's worth of frames has been sent.
LongRunMemory long_run_memory(const std::string& veltrane, const ThroughputClip& clip) {
  LongRunMemory m;
  m.threads = LONG_RUN_THREADS;
  std::ifstream in(clip.path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Without a newline find returns npos, and adding 1 wraps it to 0, which is the value tested
  // below.
  const size_t header_end = bytes.find('\n') + 1;
  const std::string header = bytes.substr(0, header_end);
  const std::string frames = bytes.substr(header_end);
  if (header_end == 0 || frames.empty()) {
    m.note = "cannot read " + clip.path;
    return m;
  }
  const int64_t frames_in_clip = clip.frames;
  const Clock::time_point start = Clock::now();
  const ChildRun run = run_child_fed(
      {veltrane, "--quiet", "--threads", std::to_string(LONG_RUN_THREADS), "-", "/dev/null"}, [&](int fd, int pid) {
        // A pipe may accept only part of a block, so the rest is sent from where the last write
        // stopped; false means that the child takes no more input.
        auto put = [&](const char* data, size_t size) {
          while (size > 0) {
            const ssize_t wrote = write(fd, data, size);
            if (wrote <= 0) return false;
            data += wrote;
            size -= static_cast<size_t>(wrote);
          }
          return true;
        };
        // The header is sent once and the frames repeat after it, so the child reads one long
        // stream and not a series of clips.
        if (!put(header.data(), header.size())) return;
        for (int64_t sent = 0; sent < LONG_RUN_FRAMES; sent += frames_in_clip) {
          const size_t whole = static_cast<size_t>(std::min(frames_in_clip, LONG_RUN_FRAMES - sent));
          // The frame records are equally long, so dividing first gives the exact size of one, and
          // a shortened last pass still ends on a frame boundary.
          if (!put(frames.data(), frames.size() / static_cast<size_t>(frames_in_clip) * whole)) return;
          // Sampled while the pipe is still open, so the child is normally alive; the result is
          // the highest sample, and a peak between two samples is not seen.
          m.peak_megabytes = std::max(m.peak_megabytes, resident_megabytes(pid));
        }
      });
  m.seconds = since(start);
  if (run.exit_status != 0) {
    m.note = "veltrane failed (exit status " + std::to_string(run.exit_status) + ")";
    return m;
  }
  m.frames = LONG_RUN_FRAMES;
  // The time alone is not enough: without a reading from /proc the peak is still 0 and the run
  // counts as not measured.
  m.measured = m.peak_megabytes > 0;
  if (!m.measured) m.note = "no resident size in /proc";
  return m;
}

// One worker of the tool's frame path, in this process, to /dev/null: what the scaling of the
// threaded run is measured against.
EndToEnd frame_path_run(const ThroughputClip& clip, int32_t rounds) {
  EndToEnd e{"frame path in process", clip.name, "1 worker", false, "", 1e300, 1e300, clip.frames, {}};
  const int32_t variant = variant_runs_here(VARIANT_SSE) ? VARIANT_SSE : VARIANT_FPU;
  for (int32_t round = 0; round < rounds; ++round) {
    const ToolRun run = run_frame_path(clip.path, 1, variant);
    // A round with the wrong number of frames is skipped and the others still count, unlike in
    // best_run, where one failure ends the measurement.
    if (run.frames != clip.frames) continue;
    e.seconds = std::min(e.seconds, run.seconds);
    e.cpu_seconds = std::min(e.cpu_seconds, run.cpu_seconds);
  }
  e.measured = e.seconds < 1e300;
  if (!e.measured) {
    e.seconds = e.cpu_seconds = 0;
    e.note = "the frame path did not run";
  }
  return e;
}

}  // namespace

Throughput measure_throughput(const std::string& veltrane, const std::string& ffmpeg, const std::string& work_dir,
                              int32_t rounds, bool long_run) {
  Throughput t;
  const std::string synthetic = work_dir + "/synthetic-720x480-150.y4m";
  ensure_clip_file(synthetic, static_cast<int32_t>(CLIP_FRAMES));
  // The synthetic clip must stay first, because the plug-in comparison and the long run take the
  // front of this list.
  t.clips.push_back({"synthetic", synthetic, CLIP_FRAMES});
  const bool have_ffmpeg = program_exists(ffmpeg);
  const bool have_taskset = program_exists("taskset");
  if (have_ffmpeg) {
    const std::string testsrc2 = work_dir + "/testsrc2-720x480-150.y4m";
    const ChildRun made =
        run_child({ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "testsrc2=size=720x480:rate=30000/1001", "-frames:v", std::to_string(CLIP_FRAMES), "-pix_fmt",
                   "yuv420p", "-f", "yuv4mpegpipe", testsrc2});
    // If ffmpeg cannot make its clip, the measurements go on with the synthetic one alone.
    if (made.exit_status == 0) t.clips.push_back({"testsrc2", testsrc2, CLIP_FRAMES});
  }

  // hardware_concurrency may return 0 when the count is unknown, hence the lower limit of 1.
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  for (int32_t n : {1, 2, 4, 8}) {
    // Strictly below the processor count, which is appended afterwards, so no count appears twice:
    // 6 processors give 1, 2, 4, 6 and 8 give 1, 2, 4, 8.
    if (static_cast<unsigned>(n) < processors) t.thread_counts.push_back(n);
  }
  t.thread_counts.push_back(static_cast<int32_t>(std::min(processors, 64u)));

  const std::string out = work_dir + "/throughput-out.y4m";
  for (const ThroughputClip& clip : t.clips) {
    std::fprintf(stderr, "  %s clip\n", clip.name.c_str());
    for (int32_t n : t.thread_counts) {
      // The name, clip and thread strings are the key that find_run compares exactly, so a changed
      // label here must change in its callers too.
      t.runs.push_back(best_run("veltrane", clip, std::to_string(n),
                                {veltrane, "--quiet", "-y", "--threads", std::to_string(n), clip.path, out}, rounds));
    }
    t.runs.push_back(best_run("veltrane", clip, "default", {veltrane, "--quiet", "-y", clip.path, out}, rounds));
    // The same with the SSE kernels a column at a time instead of the AVX2 engine where it runs.
    t.runs.push_back(best_run("veltrane --kernels sse", clip, "default",
                              {veltrane, "--quiet", "-y", "--kernels", "sse", clip.path, out}, rounds));
    if (have_ffmpeg) {
      const std::vector<std::string> head = {ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
      // Puts the caller's options ahead of the input. The first -f names the input format and the
      // second the output format, so their places in the list matter.
      const auto command = [&](std::vector<std::string> options, const char* filter) {
        std::vector<std::string> c = head;
        c.insert(c.end(), options.begin(), options.end());
        for (const std::string& a :
             {std::string("-f"), std::string("yuv4mpegpipe"), std::string("-i"), clip.path, std::string("-vf"),
              std::string(filter), std::string("-f"), std::string("yuv4mpegpipe"), out}) {
          c.push_back(a);
        }
        return c;
      };
      t.runs.push_back(best_run("ffmpeg dedot", clip, "1",
                                command({"-threads", "1", "-filter_threads", "1"}, "dedot=m=dotcrawl"), rounds));
      t.runs.push_back(best_run("ffmpeg dedot", clip, "default", command({}, "dedot=m=dotcrawl"), rounds));
      // The null filter passes frames on unchanged, so this row shows what ffmpeg spends on
      // reading and writing without dedot.
      t.runs.push_back(best_run("ffmpeg pass-through", clip, "default", command({}, "null"), rounds));
      // Both programs on two processors alone, each with the threads it chooses there.
      if (have_taskset) {
        // taskset binds the program to processors 0 and 1. This pair is measured only when ffmpeg
        // is present as well, since it exists for the comparison.
        std::vector<std::string> ours = {"taskset", "-c", "0,1", veltrane, "--quiet", "-y", clip.path, out};
        std::vector<std::string> theirs = command({}, "dedot=m=dotcrawl");
        theirs.insert(theirs.begin(), {"taskset", "-c", "0,1"});
        t.runs.push_back(best_run("veltrane", clip, TWO_PROCESSORS, ours, rounds));
        t.runs.push_back(best_run("ffmpeg dedot", clip, TWO_PROCESSORS, theirs, rounds));
      }
    }
    t.runs.push_back(frame_path_run(clip, rounds));
    t.bounds.push_back(stream_bound(clip, out));
  }

  // Today's single-threaded path, the plug-in through the stand-in host, in this process: what
  // `--threads 1` runs in the program.
  const ThroughputClip& first = t.clips.front();
  // The CPU time starts at 0 and stays there, because only elapsed time is taken for this row.
  EndToEnd in_process{"plug-in path in process", first.name, "1", false, "", 1e300, 0, first.frames, {}};
  EndToEnd program = best_run("veltrane", first, "1 thread to /dev/null",
                              {veltrane, "--quiet", "--threads", "1", first.path, "/dev/null"}, rounds);
  // With the program's own choice of copy-back, so that only the program around the run differs.
  const block_copy_fn plugin_copy_back = sse_copy_back;
  // This pointer outlives the function, so the earlier value is saved above and put back after the
  // rounds. The program's own row is not affected, as it ran in a separate process.
  sse_copy_back = cached_copy_blocks;
  for (int32_t round = 0; round < rounds; ++round) {
    const Clock::time_point start = Clock::now();
    const ToolRun run = run_tool(first.path, Plugin::real);
    // The clock covers the whole run_tool call, whereas frame_path_run uses the time that the run
    // itself reports.
    if (run.frames == first.frames) in_process.seconds = std::min(in_process.seconds, since(start));
  }
  sse_copy_back = plugin_copy_back;
  in_process.measured = in_process.seconds < 1e300;
  if (!in_process.measured) in_process.seconds = 0;
  t.runs.push_back(in_process);
  t.runs.push_back(program);
  // The shared output file is no longer needed here: the long run writes to /dev/null.
  std::remove(out.c_str());
  if (long_run) {
    std::fprintf(stderr, "  %lld frames through a pipe\n", static_cast<long long>(LONG_RUN_FRAMES));
    t.memory = long_run_memory(veltrane, t.clips.front());
  } else {
    t.memory.note = "skipped (--quick)";
  }
  return t;
}

// Returns the first measured row that matches all three strings, or null, so callers must check.
// The pointer refers into t.runs and is valid only while t lives and that vector is not changed.
const EndToEnd* find_run(const Throughput& t, const std::string& what, const std::string& clip,
                         const std::string& threads) {
  for (const EndToEnd& e : t.runs) {
    if (e.what == what && e.clip == clip && e.threads == threads && e.measured) return &e;
  }
  return nullptr;
}

}  // namespace bench
