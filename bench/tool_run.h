// The command-line tool's filter run, in process: a YUV4MPEG2 file read, converted, filtered by the
// linked-in plug-in through the stand-in host and written to /dev/null, exactly as `veltrane IN OUT`
// runs it. The plug-in's func_proc is timed on the way.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

enum class Plugin {
  real,          // the plug-in as it ships
  pass_through,  // the same plug-in with a func_proc that leaves every frame as it is
};

struct ToolRun {
  int64_t frames = 0;
  double seconds = 0;            // wall time of the whole run, opening the file included
  double cpu_seconds = 0;        // process CPU time of the whole run
  double func_proc_seconds = 0;  // wall time inside func_proc
};

// Runs the clip at the default thresholds under whatever variant request_variant() narrowed the
// selection to. Throws what the tool throws.
ToolRun run_tool(const std::string& clip_path, Plugin plugin);

}  // namespace bench
