// The table of the command line's options: one row per option and build, read by the parser, by the
// suggestion after a mistyped option, and by --help (and so by the manual page, made from --help).
//
// A row says in which builds it holds, from what the build can do, so that each build's help shows
// only what that build takes and the defaults it has. The table is constant data, laid out by the
// compiler: nothing of it is made at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

enum class OptionId : uint8_t {
  th2d,
  th3d,
  raw,
  max_change,
  plugin_output,
  measure,
  measure_frames,
  still,
  show,
  stats,
  overwrite,
  no_overwrite,
  kernels,
  threads,
  info,
  demo,
  progress,
  quiet,
  help,
  version,
  video_codec,
  video_options,
  start,
  duration,
  output_dir,
  suffix,
  engine,  // gone: its row says what took its place
};

enum class OptionValue : uint8_t {
  none,      // a switch: --name=value is refused
  required,  // --name value or --name=value
  optional,  // --name [value]: the next argument is taken unless it is another option
};

// What a build can do, as bits: a row holds where the build has all it needs and none it lacks.
enum BuildAbility : uint8_t {
  // The tool links the filter in and filters on threads, with any kernel variant the processor runs;
  // without it, veltrane.exe runs Veltrane.auf, on one thread, with the DLL's own choice of kernels.
  ABILITY_THREADS = 1 << 0,
  ABILITY_AVX2 = 1 << 1,   // the eight-column AVX2 engine (x86-64 builds)
  ABILITY_PNG = 1 << 2,    // the demonstration's pictures
  ABILITY_MEDIA = 1 << 3,  // video files read and written through FFmpeg's libraries
};

struct OptionRow {
  OptionId id;
  const char* name;        // "--th2d"
  const char* short_name;  // "-y", or null
  OptionValue value;
  uint8_t needs;  // BuildAbility bits
  uint8_t lacks;
  const char* argument;  // what --help shows after the names ("N", "WxH"), or null
  // The help paragraph, wrapped by --help; null for a row that --help does not show.
  const char* help;
  // For an option that is gone: the message that refuses it, naming what replaced it.
  const char* gone;
};

// What this build can do (BuildAbility bits), from its compile definitions.
uint8_t this_build();

// Whether the row holds in a build that can do `abilities`.
constexpr bool holds_in(const OptionRow& row, uint8_t abilities) {
  return (abilities & row.needs) == row.needs && (abilities & row.lacks) == 0;
}

// The row of this build for `name` (a long or a short name); null for no option.
const OptionRow* find_option(std::string_view name, uint8_t abilities);

// The names that a build offers, once each, for the suggestion after a mistyped one.
std::vector<std::string_view> offered_option_names(uint8_t abilities);

// The "Options:" section of --help for a build: a line per name, the text wrapped beside it.
std::string options_help(uint8_t abilities);

}  // namespace tool
