// What the benchmark run measures outside Google Benchmark: instruction counts of one frame under
// callgrind, the best time of one frame of the i686 build, and the comparison with ffmpeg's dedot.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

// One 720x480 frame of column_filter (veltrane_frame_cost) under callgrind, counting only inside
// column_filter. cost_by_part splits the count: "self" is column_filter's own code (with what the
// compiler inlined into it), every other entry a function it calls, with everything below it.
struct InstructionCount {
  std::string build;    // "native" or "i686"
  std::string variant;  // "fpu", "sse", "3dnow"
  bool measured = false;
  std::string note;  // why not, when not measured
  uint64_t instructions = 0;
  std::map<std::string, uint64_t> cost_by_part;
};
InstructionCount count_instructions(const std::string& valgrind, const std::string& frame_cost,
                                    const std::string& build, const std::string& variant, const std::string& work_dir);

// The best of `frames` runs of one frame by veltrane_frame_cost, in milliseconds.
struct FrameTime {
  std::string build;
  std::string variant;
  bool measured = false;
  std::string note;
  double milliseconds = 0;
};
FrameTime time_frame(const std::string& frame_cost, const std::string& build, const std::string& variant,
                     int32_t frames);

// The per-frame cost of each filter alone: the best CPU time of a run over the clip with the filter
// minus the best without it, over `rounds` alternating rounds, divided by the frames.
struct FfmpegComparison {
  bool measured = false;
  std::string note;
  std::string ffmpeg_version;
  std::string veltrane_variant;
  int64_t frames = 0;
  double veltrane_with = 0, veltrane_without = 0;  // CPU seconds of a whole run
  double ffmpeg_with = 0, ffmpeg_without = 0;
  std::vector<std::string> ffmpeg_with_command;
  std::vector<std::string> ffmpeg_without_command;
  double veltrane_per_frame() const { return (veltrane_with - veltrane_without) / static_cast<double>(frames); }
  double ffmpeg_per_frame() const { return (ffmpeg_with - ffmpeg_without) / static_cast<double>(frames); }
};
FfmpegComparison compare_with_ffmpeg(const std::string& ffmpeg, const std::string& clip_path, int32_t variant,
                                     int32_t rounds);

}  // namespace bench
