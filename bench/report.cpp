/*
 * Turns one set of measurements into a list of ratios held against limits, a plain text table and
 * a JSON document. ratios_of runs first, since table_of and json_of take its list and print the
 * verdicts without working them out again. Cases are looked up by names such as "func_proc/sse",
 * so these strings must match the ones the results are stored under. For the ratios, a case that
 * is absent or failed becomes a null pointer, then an empty optional, and is at last reported as
 * not measured, so a partial run still gives a report.
 */
#include "bench/report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <sstream>

#include "bench/kernel_steps.h"
#include "bench/synthetic_clip.h"
#include "filter/column_filter.h"

namespace bench {
namespace {

// Scales the cost of one column to a frame, both in the kernel sums and in the call counts of the
// labels.
constexpr int32_t COLUMNS_PER_FRAME = CLIP_W - 2;

std::string format(const char* pattern, double value) {
  // Holds 63 characters and the end mark; snprintf cuts longer text instead of running over.
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A duration with a unit that keeps three or four figures.
std::string duration(double seconds) {
  // The limits rise, so the first test that holds picks the unit: 2.5e-7 s gives "250.0 ns" and 0
  // gives "0.0 ns".
  if (seconds < 1e-6) return format("%.1f ns", seconds * 1e9);
  if (seconds < 1e-3) return format("%.3f us", seconds * 1e6);
  if (seconds < 1) return format("%.3f ms", seconds * 1e3);
  return format("%.3f s", seconds);
}

std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
  // then 1,234,567. The index is signed so that a number of one or two digits starts below zero
  // and skips the loop, and i > 0 prevents a leading comma.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return digits;
}

// A failed case counts as absent, so callers have a single null test for both. The pointer leads
// into r.cases and is good only while r lives unchanged.
const CaseResult* find_case(const Results& r, const std::string& name) {
  const auto at = r.cases.find(name);
  return at == r.cases.end() || !at->second.error.empty() ? nullptr : &at->second;
}

// Seconds of one frame of the tool's run.
double tool_seconds_per_frame(const CaseResult& c) {
  const auto frames = c.counters.find("frames");
  // The case's seconds cover a whole run, so they are divided by its "frames" counter. 0 means
  // unknown, and ratios_of tests for it before it divides.
  return frames == c.counters.end() || frames->second <= 0 ? 0 : c.seconds / frames->second;
}

// The eight kernel calls of every column of a frame, from the kernel cases; 0 when one is missing.
double kernel_seconds_per_frame(const Results& r, const std::string& variant) {
  // Sums over the operations the calls per column times the seconds of one call: 2 calls at 50 ns
  // add 100 ns. A single missing operation gives 0 for the whole, since a partial sum would look
  // like a faster filter.
  double column = 0;
  for (Operation op : OPERATIONS) {
    const CaseResult* c = find_case(r, "kernel/" + std::string(operation_name(op)) + "/" + variant);
    if (c == nullptr) return 0;
    column += calls_per_column(op) * c->seconds;
  }
  return column * COLUMNS_PER_FRAME;
}

// A plain text table: the first column left-aligned, the others right-aligned except the last.
class Table {
 public:
  // Rows are only stored here; the column widths depend on all of them, so layout waits until
  // text().
  void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  // An empty row stands for a rule, so a real row needs at least one cell.
  void rule() { rows_.push_back({}); }
  std::string text() const {
    // A first pass finds the widest cell of each column; rows may differ in length, and the
    // longest one sets the number of columns. Widths count bytes, not characters.
    std::vector<size_t> width;
    for (const auto& r : rows_) {
      if (r.size() > width.size()) width.resize(r.size(), 0);
      for (size_t i = 0; i < r.size(); ++i) width[i] = std::max(width[i], r[i].size());
    }
    // Counts the two spaces after each column, the last one included.
    size_t total = 0;
    for (size_t w : width) total += w + 2;
    std::string out;
    for (const auto& r : rows_) {
      if (r.empty()) {
        out += std::string(total, '-') + "\n";
        continue;
      }
      std::string line;
      for (size_t i = 0; i < r.size(); ++i) {
        // Cannot go below zero, because width[i] is the largest size seen in this column.
        const size_t pad = width[i] - r[i].size();
        // The last column is judged by the table's width, not the row's: in a table of five
        // columns, the third cell of a three-cell row is still right-aligned.
        const bool left = i == 0 || i + 1 == width.size();
        line += left ? r[i] + std::string(pad, ' ') : std::string(pad, ' ') + r[i];
        line += "  ";
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
    }
    return out;
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    // Either character would otherwise end the JSON string or start an escape, so it gets a
    // backslash in front.
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      out += format("\\u%04x", static_cast<unsigned char>(ch));
    } else {
      // Bytes from 0x80 up come here too, thanks to the unsigned comparison, so UTF-8 text passes
      // unchanged.
      out += ch;
    }
  }
  return out + "\"";
}

// Nine significant digits: a third is written as 0.333333333.
std::string json_number(double v) { return format("%.9g", v); }

// The order must match SIGNS in ratio_of, which is indexed by these values.
enum class Direction { at_least, at_most, below };

// One ratio the project aims at: its value where it was measured, and the limit it must keep.
struct RatioCase {
  std::string what;
  // Empty when a measurement it needs is missing, which is kept apart from a measured 0.
  std::optional<double> value;
  Direction direction;
  double limit;
};

// Compares the unrounded value with the limit and writes the limit as text, such as ">= 3". The
// table shows three decimals, so 2.9996 against that limit reads 3.000 and is still not met.
Ratio ratio_of(const RatioCase& c) {
  static const char* const SIGNS[] = {">= ", "<= ", "< "};
  // Without a value the ratio carries 0 and met stays false, so a reader must look at measured
  // first.
  Ratio ratio{c.what, c.value.has_value(), c.value.value_or(0),
              SIGNS[static_cast<int>(c.direction)] + format("%g", c.limit), false};
  if (c.value) {
    switch (c.direction) {
      case Direction::at_least:
        ratio.met = *c.value >= c.limit;
        break;
      case Direction::at_most:
        ratio.met = *c.value <= c.limit;
        break;
      case Direction::below:
        ratio.met = *c.value < c.limit;
        break;
    }
  }
  return ratio;
}

// numerator / denominator where both were measured.
std::optional<double> quotient(const CaseResult* numerator, const CaseResult* denominator) {
  // Both are times, so a result above 1 means the denominator's case is the faster one.
  if (!numerator || !denominator) return std::nullopt;
  return numerator->seconds / denominator->seconds;
}

// Gives the first measured entry of the variant and passes over unmeasured ones, so callers may
// divide by its time without another test of measured.
const FrameTime* i686_time(const Results& r, const std::string& variant) {
  for (const FrameTime& f : r.i686_times) {
    if (f.measured && f.variant == variant) return &f;
  }
  return nullptr;
}

}  // namespace

// Collects the cases in the order they are to be printed, then judges them in one go at the end. A
// case is pushed even when its value is empty, so a gap in the measurements shows up in the report
// instead of vanishing.
std::vector<Ratio> ratios_of(const Results& r) {
  const CaseResult* sse_frame = find_case(r, "column_filter/sse");
  std::vector<RatioCase> cases;

  // The scalar kernels as they ship run on the x87 unit, which only the i686 build has; natively they
  // are SSE2 double code, so a native ratio of the two would say nothing of the plug-in.
  const FrameTime* x87 = i686_time(r, "fpu");
  const FrameTime* sse_i686 = i686_time(r, "sse");
  // Time over time: 3 means that the SSE build needs a third of the x87 time.
  cases.push_back({"720x480 frame, i686 build: x87 time / SSE time",
                   x87 && sse_i686 ? std::optional<double>(x87->milliseconds / sse_i686->milliseconds) : std::nullopt,
                   Direction::at_least, 3});

  // The tool writes the SSE suppression's band back with ordinary stores when they are clearly the
  // faster ones here; the plug-in keeps its stores that bypass the caches.
  cases.push_back(
      {"SSE frame on planes: streaming copy-back (plug-in) / ordinary stores (tool)",
       quotient(find_case(r, "column_filter_planes_plugin_copy_back/sse"), find_case(r, "column_filter_planes/sse")),
       Direction::at_least, 1.2});

  // The tool's threaded run on one thread's frame: the SSE kernels with the tool's copy-back against
  // the AVX2 engine, the same bits.
  cases.push_back({"column filter on planes, 720x480 frame, one thread: SSE kernels / AVX2 engine (time)",
                   quotient(find_case(r, "column_filter_planes/sse"), find_case(r, "column_filter_planes/avx2")),
                   Direction::at_least, 3});

  // Serves only the label; the ratio itself divides two measured times.
  const int32_t calls_per_frame = COLUMN_STEP_COUNT * COLUMNS_PER_FRAME;
  // With a limit of 1.3, the filter's work around the kernels may cost up to 30% of the kernel
  // time: 13 ms against 10 ms is the edge.
  cases.push_back({"SSE: column_filter / its " + std::to_string(calls_per_frame) + " kernel calls alone",
                   quotient(sse_frame, find_case(r, "kernel_chain/sse")), Direction::at_most, 1.3});

  const CaseResult* tool_run = find_case(r, "tool/sse");
  const CaseResult* proc = find_case(r, "func_proc/sse");
  // Throughput is the inverse of time, so the quotient is turned round: a filter frame of 9 ms and
  // a tool frame of 10 ms give 0.9. The limit of 0.8 lets the tool take up to 1.25 times the
  // filter's time.
  cases.push_back({"SSE: tool throughput / filter throughput (func_proc)",
                   tool_run && proc && tool_seconds_per_frame(*tool_run) > 0
                       ? std::optional<double>(proc->seconds / tool_seconds_per_frame(*tool_run))
                       : std::nullopt,
                   Direction::at_least, 0.8});

  // The test above zero keeps out a divisor that is zero or negative, as can happen when a cost is
  // the difference of two runs; the case then counts as not measured.
  cases.push_back({"per-frame cost: veltrane (" + r.ffmpeg.veltrane_variant + ") / ffmpeg dedot",
                   r.ffmpeg.measured && r.ffmpeg.ffmpeg_per_frame() > 0
                       ? std::optional<double>(r.ffmpeg.veltrane_per_frame() / r.ffmpeg.ffmpeg_per_frame())
                       : std::nullopt,
                   Direction::at_most, 1});

  // The tool at its default thread count file to file, against ffmpeg's dedot at its default
  // threading and its pass-through of the same stream, and its processor time against dedot's on one
  // thread; the threaded run at N threads against N workers of its own frame path, or against the
  // bound that reading and writing the stream set, whichever is lower.
  const Throughput& t = r.throughput;
  // Runs are found by program, clip and thread label together, and those strings must be spelled
  // as they were stored. A null from a lookup leaves only the ratios that need that run without a
  // value.
  for (const ThroughputClip& clip : t.clips) {
    const EndToEnd* ours = find_run(t, "veltrane", clip.name, "default");
    const EndToEnd* dedot = find_run(t, "ffmpeg dedot", clip.name, "default");
    const EndToEnd* dedot_alone = find_run(t, "ffmpeg dedot", clip.name, "1");
    const EndToEnd* pass_through = find_run(t, "ffmpeg pass-through", clip.name, "default");
    // A ratio of rates, so larger is better and the limit is a floor; the two below divide times
    // and have ceilings.
    cases.push_back(
        {"end to end, " + clip.name + ": veltrane (default threads) / ffmpeg dedot (its default threads), throughput",
         ours && dedot ? std::optional<double>(ours->frames_per_second() / dedot->frames_per_second()) : std::nullopt,
         Direction::at_least, 3});
    cases.push_back({"end to end, " + clip.name + ": veltrane (default threads) / ffmpeg -vf null, wall time",
                     ours && pass_through ? std::optional<double>(ours->seconds / pass_through->seconds) : std::nullopt,
                     Direction::at_most, 1.5});
    // Processor time adds up over the threads, so this shows the total work spent, which a short
    // wall time can hide.
    cases.push_back(
        {"processor time, " + clip.name + ": veltrane (default threads) / ffmpeg dedot (1 thread), user + sys",
         ours && dedot_alone ? std::optional<double>(ours->cpu_seconds / dedot_alone->cpu_seconds) : std::nullopt,
         Direction::at_most, 1.5});
  }
  // What the AVX2 engine is for: the whole run at most as costly to the machine as dedot on one thread,
  // and on two processors at least as fast as dedot with its own threading there.
  for (const ThroughputClip& clip : t.clips) {
    const EndToEnd* ours = find_run(t, "veltrane", clip.name, "default");
    const EndToEnd* dedot_alone = find_run(t, "ffmpeg dedot", clip.name, "1");
    // The same quotient as in the loop above, held to 1 instead of 1.5 for this clip. A value of
    // 1.2 would meet the one row and miss the other.
    if (clip.name == "testsrc2") {
      cases.push_back(
          {"processor time, " + clip.name + ": veltrane (default threads and engine) / ffmpeg dedot (1 thread)",
           ours && dedot_alone ? std::optional<double>(ours->cpu_seconds / dedot_alone->cpu_seconds) : std::nullopt,
           Direction::at_most, 1});
    }
    // Here the label names the processor limit in place of a thread count, so these runs stay
    // apart from the "default" ones above.
    const EndToEnd* two = find_run(t, "veltrane", clip.name, TWO_PROCESSORS);
    const EndToEnd* dedot_two = find_run(t, "ffmpeg dedot", clip.name, TWO_PROCESSORS);
    cases.push_back({"two processors, " + clip.name + ": veltrane / ffmpeg dedot, throughput (default threads of each)",
                     two && dedot_two ? std::optional<double>(two->frames_per_second() / dedot_two->frames_per_second())
                                      : std::nullopt,
                     Direction::at_least, 1});
  }
  for (const ThroughputClip& clip : t.clips) {
    // The yardstick for scaling: one worker's rate times n is what perfect scaling would give.
    const EndToEnd* one = find_run(t, "frame path in process", clip.name, "1 worker");
    const StreamBound* bound = nullptr;
    for (const StreamBound& b : t.bounds) {
      // There is no break, so the last measured bound of the clip is the one used.
      if (b.clip == clip.name && b.measured) bound = &b;
    }
    for (int32_t n : t.thread_counts) {
      // Only counts from 2 to 8 are held to the scaling limit; others get no row among the ratios.
      if (n < 2 || n > 8) continue;
      const EndToEnd* many = find_run(t, "veltrane", clip.name, std::to_string(n));
      std::optional<double> value;
      if (one && many && bound) {
        // The lower of the two ceilings is the fair target: with 100 fps for one worker, 8 threads
        // and a stream bound of 600 fps, min(800, 600) is 600, and 450 fps scores 0.75.
        value = many->frames_per_second() / std::min(n * one->frames_per_second(), bound->bound_fps());
      }
      cases.push_back({"scaling, " + clip.name + ", " + std::to_string(n) + " threads: throughput / min(" +
                           std::to_string(n) + " x 1 worker, stream bound)",
                       value, Direction::at_least, 0.7});
    }
  }
  std::optional<double> single;
  // front() needs at least one clip. Without clips the case is still pushed below, with no value.
  if (!t.clips.empty()) {
    const EndToEnd* in_process = find_run(t, "plug-in path in process", t.clips.front().name, "1");
    const EndToEnd* program = find_run(t, "veltrane", t.clips.front().name, "1 thread to /dev/null");
    // Only the first clip is used. The limit of 0.95 lets the program take about 1.05 times the
    // time of the path in process.
    if (in_process && program) single = in_process->seconds / program->seconds;
  }
  cases.push_back(
      {"one thread: today's path in process / veltrane --threads 1 (time)", single, Direction::at_least, 0.95});
  // A size and not a quotient, but it goes through the same judging. The limit is strict: exactly
  // 64 MB does not meet it.
  cases.push_back({"peak resident size (MB), " + std::to_string(t.memory.threads) + " threads, " +
                       std::to_string(t.memory.frames) + " frames through a pipe",
                   t.memory.measured ? std::optional<double>(t.memory.peak_megabytes) : std::nullopt, Direction::below,
                   64});

  std::vector<Ratio> ratios;
  for (const RatioCase& c : cases) ratios.push_back(ratio_of(c));
  return ratios;
}

// Lays out the sections in one Table, so that their columns line up across the rules between them.
// A case that failed keeps its row, with a dash for the time and the error in the last column.
std::string table_of(const Results& r, const std::vector<Ratio>& ratios) {
  Table t;
  t.row({"Case", "Variant", "Time", "Frames/s", "Note"});
  t.rule();
  for (const auto& [name, c] : r.cases) {
    // Searching back from position 0 makes this a prefix test. The slash matters: without it
    // "kernel_chain/sse" would match as well.
    if (name.rfind("kernel/", 0) != 0) continue;
    // 7 is the length of "kernel/"; what follows is split at the next slash into operation and
    // variant.
    const std::string rest = name.substr(7);
    const size_t slash = rest.find('/');
    if (!c.error.empty()) {
      t.row({"kernel " + rest.substr(0, slash), rest.substr(slash + 1), "-", "", c.error});
      continue;
    }
    // Looks the operation up by its printed name, since the case's name is text. A name that
    // matches none gives 0 calls, which shows as x0 in the note.
    const int calls = [&] {
      for (Operation op : OPERATIONS) {
        if (rest.substr(0, slash) == operation_name(op)) return calls_per_column(op);
      }
      return 0;
    }();
    // The time column is one call; the note multiplies it by calls per column and columns per
    // frame to give the operation's share of a frame.
    t.row({"kernel " + rest.substr(0, slash), rest.substr(slash + 1), duration(c.seconds), "",
           "x" + std::to_string(calls * COLUMNS_PER_FRAME) +
               " per frame: " + duration(c.seconds * calls * COLUMNS_PER_FRAME)});
  }
  t.rule();
  // These two loops set the order of the rows, by kind and then by variant, independent of the
  // order in r.cases.
  for (const std::string kind : {"column_filter", "column_filter_planes", "func_proc", "tool"}) {
    for (const std::string& v : r.variants) {
      const auto at = r.cases.find(kind + "/" + v);
      // Looked up directly and not through find_case, because the two outcomes differ here: an
      // absent case gets no row, a failed one gets a row with its error.
      if (at == r.cases.end()) continue;
      const CaseResult& c = at->second;
      const std::string label = kind == "column_filter"          ? "column_filter, 720x480 frame"
                                : kind == "column_filter_planes" ? "column_filter on 16-bit luma planes, 720x480 frame"
                                : kind == "func_proc"            ? "func_proc, 720x480 frame"
                                                                 : "tool end to end, 8-bit clip file";
      if (!c.error.empty()) {
        t.row({label, v, "-", "", c.error});
        continue;
      }
      // The tool's case times a run of many frames, the other kinds a single frame.
      const double per_frame = kind == "tool" ? tool_seconds_per_frame(c) : c.seconds;
      std::string note;
      if (kind == "column_filter") {
        const CaseResult* chain = find_case(r, "kernel_chain/" + v);
        // The chain is one measured case while the figure after it is a sum of separate ones, so
        // either may be missing; the "; " is added only when both are there.
        if (chain) note = "its kernel calls alone: " + duration(chain->seconds);
        const double kernels = kernel_seconds_per_frame(r, v);
        if (kernels > 0)
          note += (note.empty() ? "" : "; ") + std::string("sum of the kernel cases: ") + duration(kernels);
      } else if (kind == "column_filter_planes") {
        note = "the threaded run's filter, with the tool's copy-back";
      } else if (kind == "tool") {
        const auto share = c.counters.find("filter_share");
        // The counter is a fraction: 0.85 is shown as 85.0%.
        if (share != c.counters.end()) note = format("func_proc %.1f%% of the time", 100 * share->second);
      }
      // The rate is the inverse of the time per frame: 4 ms reads "4.000 ms" and "250.0".
      t.row({label, v, duration(per_frame), format("%.1f", 1 / per_frame), note});
    }
  }
  // Unlike the cases in the loop above, this one has no row when it failed.
  if (const CaseResult* streaming = find_case(r, "column_filter_planes_plugin_copy_back/sse")) {
    t.row({"column_filter on 16-bit luma planes, 720x480 frame, the plug-in's kernels", "sse",
           duration(streaming->seconds), format("%.1f", 1 / streaming->seconds),
           "their copy-back bypasses the caches; the tool's has ordinary stores"});
  }
  // Under SSE the threaded run's blocks are cleaned by the AVX2 engine where it runs: the same frame.
  if (const CaseResult* engine = find_case(r, "column_filter_planes/avx2")) {
    // Optional: a missing chain only shortens the note.
    const CaseResult* chain = find_case(r, "kernel_chain/avx2");
    t.row({"column_filter on 16-bit luma planes, 720x480 frame", "sse, avx2 engine", duration(engine->seconds),
           format("%.1f", 1 / engine->seconds),
           "the threaded run's filter where AVX2 runs" +
               (chain ? "; its cleaning of the blocks alone: " + duration(chain->seconds) : std::string())});
  }
  // One row stands for the whole set of cases of a variant that this processor cannot run.
  for (const std::string& v : r.variants_not) t.row({"every case", v, "-", "", "does not run on this processor"});
  t.rule();
  for (const FrameTime& f : r.i686_times) {
    const std::string variant = f.variant == "fpu" ? "x87" : f.variant;
    if (f.measured) {
      // duration() takes seconds, hence the division by 1e3; the rate is 1e3 over the
      // milliseconds.
      t.row({"column_filter, i686 build, best frame", variant, duration(f.milliseconds / 1e3),
             format("%.1f", 1e3 / f.milliseconds), ""});
    } else {
      t.row({"column_filter, i686 build, best frame", variant, "-", "", f.note});
    }
  }
  for (const InstructionCount& c : r.counts) {
    // Renamed for the i686 build alone, since natively the same variant does not run on the x87
    // unit.
    const std::string variant = c.build == "i686" && c.variant == "fpu" ? "x87" : c.variant;
    const std::string label = "instructions per frame, " + c.build + " (callgrind)";
    if (!c.measured) {
      t.row({label, variant, "-", "", c.note});
      continue;
    }
    // Adds up the parts whose names start with "kernel " so that the note can give them as one
    // share.
    uint64_t kernels = 0;
    for (const auto& [part, cost] : c.cost_by_part) {
      if (part.rfind("kernel ", 0) == 0) kernels += cost;
    }
    const auto share = [&](uint64_t cost) {
      // A share of the frame's whole instruction count, so the four shares in the note leave out
      // other parts and need not reach 100%.
      return format("%.1f%%", 100.0 * static_cast<double>(cost) / static_cast<double>(c.instructions));
    };
    const auto part = [&](const char* name) {
      const auto at = c.cost_by_part.find(name);
      // A part that was not recorded counts as 0 instead of being inserted; the braces give both
      // branches the same type.
      return at == c.cost_by_part.end() ? uint64_t{0} : at->second;
    };
    t.row({label, variant, grouped(c.instructions), "",
           "kernels " + share(kernels) + ", decisions " + share(part("decide_block")) + ", gather " +
               share(part("load_block")) + ", line copies " + share(part("line copies"))});
  }
  t.rule();
  const FfmpegComparison& f = r.ffmpeg;
  if (f.measured) {
    // The note shows both runs behind the per-frame cost, because a small difference between two
    // long runs is easily swayed by noise.
    t.row({"veltrane alone, per frame (tool run with - without)", f.veltrane_variant, duration(f.veltrane_per_frame()),
           format("%.1f", 1 / f.veltrane_per_frame()),
           "run " + duration(f.veltrane_with) + " - " + duration(f.veltrane_without) + ", " + std::to_string(f.frames) +
               " frames"});
    t.row({"ffmpeg dedot=m=dotcrawl alone, per frame, 1 thread", "", duration(f.ffmpeg_per_frame()),
           format("%.1f", 1 / f.ffmpeg_per_frame()),
           "run " + duration(f.ffmpeg_with) + " - " + duration(f.ffmpeg_without)});
  } else {
    t.row({"ffmpeg comparison", "", "-", "", f.note});
  }
  t.rule();
  const Throughput& tp = r.throughput;
  for (const EndToEnd& e : tp.runs) {
    const std::string label = "end to end, " + e.clip + ", " + e.what;
    // "1 thread", "4 threads", "default threads"; a count that says more ("1 worker") as it is.
    const bool plain = e.threads == "default" || e.threads.find_first_not_of("0123456789") == std::string::npos;
    const std::string threads = plain ? e.threads + (e.threads == "1" ? " thread" : " threads") : e.threads;
    if (!e.measured) {
      t.row({label, threads, "-", "", e.note});
      continue;
    }
    // Processor time is optional here: at 0 it is left out of the note.
    const std::string cpu = e.cpu_seconds > 0 ? ", processor " + duration(e.cpu_seconds) : "";
    t.row({label, threads, duration(e.seconds), format("%.1f", e.frames_per_second()),
           std::to_string(e.frames) + " frames, best of the rounds" + cpu});
  }
  for (const StreamBound& b : tp.bounds) {
    // An unmeasured bound gets no row, whereas an unmeasured run above keeps one with its note.
    if (!b.measured) continue;
    // The bound is a rate, so the time column stays empty.
    t.row({"stream bound, " + b.clip + ": read bytes / convert back and write", "", "", format("%.1f", b.bound_fps()),
           format("reading %.1f fps, ", b.read_fps) + format("writing %.1f fps", b.write_fps)});
  }
  if (tp.memory.measured) {
    // The time column holds the size in megabytes here; the duration of the run moves to the note.
    t.row({"peak resident size over a long pipe", std::to_string(tp.memory.threads) + " threads",
           format("%.1f MB", tp.memory.peak_megabytes), format("%.1f", tp.memory.frames / tp.memory.seconds),
           std::to_string(tp.memory.frames) + " frames in " + duration(tp.memory.seconds)});
  } else {
    t.row({"peak resident size over a long pipe", "", "-", "", tp.memory.note});
  }
  t.rule();
  // These rows reuse the columns: the value stands under the time and the target under the rate.
  // measured is tested before met, since an unmeasured ratio has met false too and would otherwise
  // read as a miss.
  for (const Ratio& ratio : ratios) {
    t.row({ratio.what, "", ratio.measured ? format("%.3f", ratio.value) : "-", "target " + ratio.target,
           !ratio.measured ? "not measured"
           : ratio.met     ? "met"
                           : "NOT MET"});
  }
  return t.text();
}

// Writes the document by hand, piece by piece, so each opening bracket in one string is closed in
// a later one and edits must keep them paired. Text goes through json_string and floating-point
// values through json_number; whole numbers are streamed as they are. Entries that were not
// measured stay in, with measured false and a note.
std::string json_of(const Results& r, const std::vector<Ratio>& ratios) {
  std::ostringstream j;
  j << "{\n  \"processor\": " << json_string(r.processor)
    << ",\n  \"load_average_before\": " << json_string(r.load_before)
    << ",\n  \"load_average_after\": " << json_string(r.load_after) << ",\n  \"variants\": [";
  // The comma goes in front of each element but the first, as JSON allows none after the last.
  for (size_t i = 0; i < r.variants.size(); ++i) j << (i ? ", " : "") << json_string(r.variants[i]);
  j << "],\n  \"variants_not_run\": [";
  for (size_t i = 0; i < r.variants_not.size(); ++i) j << (i ? ", " : "") << json_string(r.variants_not[i]);
  j << "],\n  \"cases\": {";
  // This loop has no index to test, so a flag tells the first entry from the rest.
  bool first = true;
  for (const auto& [name, c] : r.cases) {
    j << (first ? "\n" : ",\n") << "    " << json_string(name) << ": {";
    first = false;
    // A failed case has "error" as its only key, so a reader must check for that before it asks
    // for "seconds".
    if (!c.error.empty()) {
      j << "\"error\": " << json_string(c.error) << "}";
      continue;
    }
    j << "\"seconds\": " << json_number(c.seconds) << ", \"cpu_seconds\": " << json_number(c.cpu_seconds)
      << ", \"iterations\": " << c.iterations;
    for (const auto& [counter, value] : c.counters) j << ", " << json_string(counter) << ": " << json_number(value);
    j << "}";
  }
  j << "\n  },\n  \"i686_frame_times\": [";
  // Milliseconds become seconds here, so times carry the same unit throughout the document.
  for (size_t i = 0; i < r.i686_times.size(); ++i) {
    const FrameTime& f = r.i686_times[i];
    j << (i ? ",\n" : "\n") << "    {\"variant\": " << json_string(f.variant)
      << ", \"measured\": " << (f.measured ? "true" : "false") << ", \"seconds\": " << json_number(f.milliseconds / 1e3)
      << ", \"note\": " << json_string(f.note) << "}";
  }
  j << "\n  ],\n  \"instructions_per_frame\": [";
  for (size_t i = 0; i < r.counts.size(); ++i) {
    const InstructionCount& c = r.counts[i];
    j << (i ? ",\n" : "\n") << "    {\"build\": " << json_string(c.build) << ", \"variant\": " << json_string(c.variant)
      << ", \"measured\": " << (c.measured ? "true" : "false") << ", \"instructions\": " << c.instructions
      << ", \"note\": " << json_string(c.note) << ", \"by_part\": {";
    // Set anew for each count, because each has its own object of parts.
    bool first_part = true;
    for (const auto& [part, cost] : c.cost_by_part) {
      j << (first_part ? "" : ", ") << json_string(part) << ": " << cost;
      first_part = false;
    }
    j << "}}";
  }
  // The numbers are written even when measured is false, so a reader has to check that flag before
  // using them.
  const FfmpegComparison& f = r.ffmpeg;
  j << "\n  ],\n  \"ffmpeg_comparison\": {\"measured\": " << (f.measured ? "true" : "false")
    << ", \"note\": " << json_string(f.note) << ", \"ffmpeg_version\": " << json_string(f.ffmpeg_version)
    << ", \"veltrane_variant\": " << json_string(f.veltrane_variant) << ", \"frames\": " << f.frames
    << ",\n    \"veltrane_cpu_seconds_with\": " << json_number(f.veltrane_with)
    << ", \"veltrane_cpu_seconds_without\": " << json_number(f.veltrane_without)
    << ",\n    \"ffmpeg_cpu_seconds_with\": " << json_number(f.ffmpeg_with)
    << ", \"ffmpeg_cpu_seconds_without\": " << json_number(f.ffmpeg_without) << ",\n    \"ffmpeg_with_command\": [";
  // The command is an array with one string per argument, which keeps arguments that contain
  // spaces whole.
  for (size_t i = 0; i < f.ffmpeg_with_command.size(); ++i)
    j << (i ? ", " : "") << json_string(f.ffmpeg_with_command[i]);
  j << "],\n    \"ffmpeg_without_command\": [";
  for (size_t i = 0; i < f.ffmpeg_without_command.size(); ++i)
    j << (i ? ", " : "") << json_string(f.ffmpeg_without_command[i]);
  j << "]},\n  \"throughput\": {\"runs\": [";
  const Throughput& tp = r.throughput;
  for (size_t i = 0; i < tp.runs.size(); ++i) {
    const EndToEnd& e = tp.runs[i];
    j << (i ? ",\n" : "\n") << "    {\"what\": " << json_string(e.what) << ", \"clip\": " << json_string(e.clip)
      << ", \"threads\": " << json_string(e.threads) << ", \"measured\": " << (e.measured ? "true" : "false")
      << ", \"seconds\": " << json_number(e.seconds) << ", \"cpu_seconds\": " << json_number(e.cpu_seconds)
      << ", \"frames\": " << e.frames << ", \"note\": " << json_string(e.note) << ", \"command\": [";
    // The inner index is k because i still numbers the run around it.
    for (size_t k = 0; k < e.command.size(); ++k) j << (k ? ", " : "") << json_string(e.command[k]);
    j << "]}";
  }
  j << "],\n    \"stream_bounds\": [";
  for (size_t i = 0; i < tp.bounds.size(); ++i) {
    const StreamBound& b = tp.bounds[i];
    j << (i ? ", " : "") << "{\"clip\": " << json_string(b.clip)
      << ", \"measured\": " << (b.measured ? "true" : "false") << ", \"read_fps\": " << json_number(b.read_fps)
      << ", \"write_fps\": " << json_number(b.write_fps) << "}";
  }
  // The two braces at the end of this statement close "long_run" and "throughput", so "ratios"
  // lies at the top level.
  j << "],\n    \"long_run\": {\"measured\": " << (tp.memory.measured ? "true" : "false")
    << ", \"note\": " << json_string(tp.memory.note) << ", \"threads\": " << tp.memory.threads
    << ", \"frames\": " << tp.memory.frames << ", \"seconds\": " << json_number(tp.memory.seconds)
    << ", \"peak_megabytes\": " << json_number(tp.memory.peak_megabytes) << "}},\n  \"ratios\": [";
  for (size_t i = 0; i < ratios.size(); ++i) {
    const Ratio& ratio = ratios[i];
    // The target stays text with its sign, such as "< 64", so the limit and its direction travel
    // together.
    j << (i ? ",\n" : "\n") << "    {\"what\": " << json_string(ratio.what)
      << ", \"measured\": " << (ratio.measured ? "true" : "false") << ", \"value\": " << json_number(ratio.value)
      << ", \"target\": " << json_string(ratio.target) << ", \"met\": " << (ratio.met ? "true" : "false") << "}";
  }
  j << "\n  ]\n}\n";
  return j.str();
}

}  // namespace bench
