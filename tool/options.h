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

// --still: when the still-area stage (tool/still/still_areas.h) runs after the filter.
enum class StillMode {
  with_auto,  // with --max-change auto
  on,         // with every setting
  off,
};

struct Options {
  Command command = Command::filter;
  std::string input = "-";
  std::string output = "-";
  Overwrite overwrite = Overwrite::ask;  // an OUTPUT file that exists: -y, -n
  int32_t th2d = 50;
  int32_t th3d = 50;
  std::optional<RawSize> raw;
  OutputSettings output_settings;  // --max-change, --show, --stats
  // The cap from the measured dots (--max-change auto, the default); false for a fixed cap
  // (--max-change N) or the plug-in's own output (--plugin-output).
  bool max_change_auto = true;
  bool plugin_output = false;     // --plugin-output: the plug-in's output, nothing after it
  int32_t measured_frames = 100;  // frames that --max-change auto and --measure look at
  StillMode still = StillMode::with_auto;
  std::string kernels = "auto";  // a variant name, judged against the processor later
  int32_t threads = 0;           // threads that filter; 0: one per processor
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

// The text --help prints: its Options from the option table, as they hold in this build.
std::string usage_text();

}  // namespace tool
