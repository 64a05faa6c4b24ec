/*
 * Measures the filter through child processes and through the tool's own run, and returns plain
 * result records. count_instructions runs the frame program under callgrind and has read_callgrind
 * split the cost by stage, time_frame reads the time that program prints, and compare_with_ffmpeg
 * sets processor times with and without each filter side by side. A missing program or a failed
 * run gives a note and leaves measured unset, so callers test measured before they use the
 * numbers.
 */
#include "bench/measurements.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench/child_process.h"
#include "bench/tool_run.h"
#include "simd/cpu_detect.h"

namespace bench {
namespace {

// "name(args)" to "name"; "(anonymous namespace)::name(args)" to "name".
std::string short_name(const std::string& full) {
  std::string name = full;
  const std::string anonymous = "(anonymous namespace)::";
  // This has to come before the cut at the parenthesis: "(anonymous namespace)::load_block(int)"
  // starts with one, and cutting first would leave an empty name.
  for (size_t at; (at = name.find(anonymous)) != std::string::npos;) name.erase(at, anonymous.size());
  const size_t paren = name.find('(');
  if (paren != std::string::npos) name.erase(paren);
  return name;
}

// Reads a callgrind output file written with --compress-strings=no --compress-pos=no: the self cost
// of every function and the inclusive cost of every call, by caller and callee, then splits
// column_filter's cost by stage: the kernels (called from clean_block_columns), the copies of the
// columns in and out of line1 around them (clean_block_columns' own cost and whatever else it calls),
// load_block, decide_block, and the column filter's own code (the two edge columns).
bool read_callgrind(const std::string& path, InstructionCount& count) {
  std::ifstream in(path);
  if (!in) return false;
  std::map<std::string, uint64_t> self;
  std::map<std::string, std::map<std::string, uint64_t>> calls;
  std::string line, function, callee;
  bool call_cost_next = false;
  uint64_t total = 0;
  while (std::getline(in, line)) {
    if (line.rfind("fn=", 0) == 0) {
      function = short_name(line.substr(3));
    } else if (line.rfind("cfn=", 0) == 0) {
      callee = short_name(line.substr(4));
    } else if (line.rfind("calls=", 0) == 0) {
      // The cost line right after "calls=" holds the inclusive cost of that call, not the caller's
      // own. After "fn=f", "cfn=g" and "calls=1 0", a line "12 345" adds 345 to calls[f][g]; the
      // next cost line goes to self[f] again.
      call_cost_next = true;
    } else if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) != 0) {
      std::istringstream fields(line);
      uint64_t position = 0, cost = 0;
      fields >> position >> cost;
      if (call_cost_next) {
        calls[function][callee] += cost;
      } else {
        self[function] += cost;
      }
      call_cost_next = false;
    } else if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
      // stoull skips the leading blank and stops after the first number, which is the instruction
      // count.
      total = std::stoull(line.substr(line.find(':') + 1));
    }
  }
  count.instructions = total;
  // A zero total means that collection was never switched on, so there is nothing to split.
  if (total == 0) return false;

  auto& parts = count.cost_by_part;
  for (const auto& [name, cost] : calls["clean_block_columns"]) {
    const bool kernel = name.rfind("dwt_", 0) == 0 || name.rfind("suppress_detail", 0) == 0;
    parts[kernel ? "kernel " + name : "line copies"] += cost;
  }
  // The function's own cost joins that of its callees that are not kernels; the sum of its parts
  // is thus its whole inclusive cost.
  parts["line copies"] += self["clean_block_columns"];
  // column_filter is one stripe over the whole frame: the stages are called from the stripe.
  for (const char* filter : {"column_filter", "column_filter_stripe"}) {
    parts["edge columns"] += self[filter];
    for (const auto& [name, cost] : calls[filter]) {
      if (name == "load_block" || name == "decide_block") {
        // The call from column_filter to the stripe is left out because the stripe's own cost and
        // calls are added in its own pass of the outer loop; clean_block_columns was already split
        // above. Adding either here would count it twice.
        parts[name] += cost;
      } else if (name != "clean_block_columns" && name != "column_filter_stripe") {
        parts["edge columns"] += cost;
      }
    }
  }
  return true;
}

}  // namespace

InstructionCount count_instructions(const std::string& valgrind, const std::string& frame_cost,
                                    const std::string& build, const std::string& variant, const std::string& work_dir) {
  InstructionCount count;
  count.build = build;
  count.variant = variant;
  if (!program_exists(valgrind)) {
    count.note = "valgrind not found";
    return count;
  }
  if (!program_exists(frame_cost)) {
    count.note = "veltrane_frame_cost of the " + build + " build not built";
    return count;
  }
  const std::string out = work_dir + "/callgrind." + build + "." + variant + ".out";
  const std::string log = work_dir + "/callgrind." + build + "." + variant + ".log";
  // Collection toggles on entering and leaving column_filter, so start-up and the making of the
  // frames are not counted. The "(" in the pattern keeps column_filter_stripe from matching, which
  // would switch collection off inside the filter. Uncompressed names and positions matter to
  // read_callgrind: it expects full names after "fn=" and "cfn=", and cost lines that start with a
  // digit.
  const ChildRun run =
      run_child({valgrind, "--tool=callgrind", "--callgrind-out-file=" + out, "--toggle-collect=column_filter(*",
                 "--compress-strings=no", "--compress-pos=no", frame_cost, variant, "1"},
                log);
  // Valgrind passes on the program's exit status, and veltrane_frame_cost returns 77 when the
  // processor it sees, here the one valgrind presents, lacks the variant.
  if (run.exit_status == 77) {
    count.note = "the " + variant + " kernels do not run under valgrind";
  } else if (run.exit_status != 0) {
    count.note = "valgrind failed (see " + log + ")";
  } else if (!read_callgrind(out, count)) {
    count.note = "no counts in " + out;
  } else {
    count.measured = true;
  }
  return count;
}

FrameTime time_frame(const std::string& frame_cost, const std::string& build, const std::string& variant,
                     int32_t frames) {
  FrameTime time;
  time.build = build;
  time.variant = variant;
  if (!program_exists(frame_cost)) {
    time.note = "veltrane_frame_cost of the " + build + " build not built";
    return time;
  }
  const std::string line = first_output_line({frame_cost, variant, std::to_string(frames)});
  char name[16] = {};
  double ms = 0;
  // Expects a line such as "sse 3.1416". A program that exits with an error gives an empty line,
  // which fails to match; the width 15 leaves room for the terminator in name.
  if (std::sscanf(line.c_str(), "%15s %lf", name, &ms) == 2) {
    time.measured = true;
    time.milliseconds = ms;
  } else {
    time.note = "the " + variant + " kernels do not run here";
  }
  return time;
}

FfmpegComparison compare_with_ffmpeg(const std::string& ffmpeg, const std::string& clip_path, int32_t variant,
                                     int32_t rounds) {
  FfmpegComparison c;
  c.veltrane_variant = variant_name(variant);
  // One thread everywhere: the decoder, the filter graph and the filter's own slices.
  const std::vector<std::string> common = {ffmpeg, "-hide_banner",    "-nostdin", "-loglevel", "error",  "-threads",
                                           "1",    "-filter_threads", "1",        "-i",        clip_path};
  // The two commands differ only in the dedot filter, and the null output discards the frames, so
  // the gap between their times is the cost of filtering.
  c.ffmpeg_with_command = common;
  for (const char* a : {"-vf", "dedot=m=dotcrawl", "-f", "null", "-"}) c.ffmpeg_with_command.push_back(a);
  c.ffmpeg_without_command = common;
  for (const char* a : {"-f", "null", "-"}) c.ffmpeg_without_command.push_back(a);

  if (!program_exists(ffmpeg)) {
    c.note = "ffmpeg not found";
    return c;
  }
  c.ffmpeg_version = first_output_line({ffmpeg, "-hide_banner", "-version"});
  // The requested variant outlives this call, so each way out from here on must set it back to
  // automatic.
  request_variant(variant);
  // A start above any real time lets the first round replace it. If ffmpeg fails in the first
  // round, its two fields keep this value.
  c.veltrane_with = c.veltrane_without = c.ffmpeg_with = c.ffmpeg_without = 1e300;
  for (int32_t round = 0; round < rounds; ++round) {
    // All four runs take place in each round, so a slow spell on the machine is less likely to hit
    // one side alone. Each minimum is kept separately and may come from a different round.
    const ToolRun with = run_tool(clip_path, Plugin::real);
    const ToolRun without = run_tool(clip_path, Plugin::pass_through);
    c.frames = with.frames;
    c.veltrane_with = std::min(c.veltrane_with, with.cpu_seconds);
    c.veltrane_without = std::min(c.veltrane_without, without.cpu_seconds);
    const ChildRun f_with = run_child(c.ffmpeg_with_command);
    const ChildRun f_without = run_child(c.ffmpeg_without_command);
    if (f_with.exit_status != 0 || f_without.exit_status != 0) {
      c.note = "ffmpeg failed: " + std::string(f_with.exit_status != 0 ? "with" : "without") + " dedot";
      request_variant(VARIANT_AUTOMATIC);
      return c;
    }
    c.ffmpeg_with = std::min(c.ffmpeg_with, f_with.cpu_seconds);
    c.ffmpeg_without = std::min(c.ffmpeg_without, f_without.cpu_seconds);
  }
  request_variant(VARIANT_AUTOMATIC);
  c.measured = c.frames > 0;
  if (!c.measured) c.note = "the clip has no frames";
  return c;
}

}  // namespace bench
