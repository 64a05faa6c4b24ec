// The command-line tool's filter runs, in process: a YUV4MPEG2 file read, filtered and written to
// /dev/null, exactly as `veltrane IN OUT` runs it: by the linked-in plug-in through the stand-in host
// (`--threads 1`), its func_proc timed on the way, or by the tool's own frame path on threads.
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

// The threaded frame path with `threads` workers, with the tool's engine of the variant (no AVX2).
ToolRun run_frame_path(const std::string& clip_path, int32_t threads, int32_t variant);

}  // namespace bench
