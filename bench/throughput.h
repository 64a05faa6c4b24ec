// The tool as a user runs it, file to file, against ffmpeg's dedot and ffmpeg's pass-through of the
// same stream, on the same clips in the same run: throughput and processor time at several thread
// counts and by default, one worker of the tool's frame path, the bound that reading and writing the
// stream set, and the memory of a long run through a pipe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One clip the throughput rows run on: the synthetic clip, or ffmpeg's testsrc2 pattern.
struct ThroughputClip {
  std::string name;
  std::string path;
  int64_t frames = 0;
};

// The best wall time of a whole program run over a clip (file to file), over the rounds, and the
// least processor time (user and system) of a round.
struct EndToEnd {
  std::string what;     // "veltrane", "ffmpeg dedot", "ffmpeg pass-through", "frame path in process"
  std::string clip;     // ThroughputClip::name
  std::string threads;  // "1", "4", "default", ...
  bool measured = false;
  std::string note;
  double seconds = 0;
  double cpu_seconds = 0;
  int64_t frames = 0;
  std::vector<std::string> command;
  double frames_per_second() const { return seconds > 0 ? static_cast<double>(frames) / seconds : 0; }
};

// The `threads` of the runs on processors 0 and 1 alone (taskset), each program with the threads it
// chooses there.
constexpr const char* TWO_PROCESSORS = "default threads on processors 0 and 1";

// Reading the clip's frames as bytes, and converting their luma back and writing them, each on one
// thread as the threaded run has them (nothing replaced), in frames per second: the threaded run
// cannot be faster than the slower of the two.
struct StreamBound {
  std::string clip;
  bool measured = false;
  double read_fps = 0;
  double write_fps = 0;
  double bound_fps() const { return read_fps < write_fps ? read_fps : write_fps; }
};

// The largest resident size of `veltrane --threads N - /dev/null` seen while a long stream is fed to
// it through a pipe (read from /proc as the stream goes).
struct LongRunMemory {
  bool measured = false;
  std::string note;
  int32_t threads = 0;
  int64_t frames = 0;
  double peak_megabytes = 0;
  double seconds = 0;
};

struct Throughput {
  std::vector<ThroughputClip> clips;
  std::vector<int32_t> thread_counts;  // of the veltrane rows; the last is one per processor
  std::vector<EndToEnd> runs;
  std::vector<StreamBound> bounds;
  LongRunMemory memory;
};

// The synthetic clip (150 frames, written beside `synthetic_path`'s folder) and, where ffmpeg runs,
// 150 frames of testsrc2 at 720x480 4:2:0; each run `rounds` times, the best counting. Where taskset
// runs, veltrane and dedot also run on two processors alone.
Throughput measure_throughput(const std::string& veltrane, const std::string& ffmpeg, const std::string& work_dir,
                              int32_t rounds, bool long_run);

// The run of `what` on `clip` with `threads`, or null.
const EndToEnd* find_run(const Throughput& t, const std::string& what, const std::string& clip,
                         const std::string& threads);

}  // namespace bench
