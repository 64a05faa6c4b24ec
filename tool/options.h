// The command line: veltrane [OPTIONS] [INPUT|-] [OUTPUT|-].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tool/formats/raw_io.h"
#include "tool/output/output_settings.h"
#include "tool/system/overwrite.h"

namespace tool {

// More threads than a frame has stripes of 16 columns (45 at 720) would only wait.
constexpr int32_t MAX_THREADS = 64;

// --measure-frames: a pipe holds that many frames in memory while they are measured.
constexpr int32_t MEASURED_FRAMES_MAX = 1000;

enum class Command { filter, measure, info, demo, help, version };

struct Options {
  Command command = Command::filter;
  std::string input = "-";
  std::string output = "-";
  Overwrite overwrite = Overwrite::ask;  // an OUTPUT file that exists: -y, -n
  int32_t th2d = 50;
  int32_t th3d = 50;
  std::optional<RawSize> raw;
  OutputSettings output_settings;  // --max-change, --show, --stats
  bool max_change_auto = false;    // --max-change auto: the cap from the measured dots
  int32_t measured_frames = 100;   // frames that --max-change auto and --measure look at
  std::string kernels = "auto";    // a variant name, judged against the processor later
  std::string engine = "auto";     // auto, avx2 or sse, judged with the variant later
  int32_t threads = 0;             // threads that filter; 0: one per processor
  bool quiet = false;
  bool progress = false;  // shown also where standard error is not a terminal
  std::string demo_dir = "out/demo";

  // Video files read and written through FFmpeg's libraries (the native tool alone).
  std::string video_codec;             // --video-codec: the encoder; empty: by the OUTPUT name
  std::string video_options;           // --video-options k=v:k=v
  std::optional<double> start;         // --start T, seconds
  std::optional<double> duration;      // --duration T, seconds
  std::string output_dir;              // --output-dir DIR: every argument is an INPUT
  std::vector<std::string> inputs;     // with --output-dir
  std::string name_suffix = "-clean";  // --suffix: before the extension of each name in DIR
};

// Parses the arguments after the program name. Throws UsageError naming the problem.
Options parse_options(const std::vector<std::string>& args);

// The text --help prints.
std::string usage_text();

}  // namespace tool
