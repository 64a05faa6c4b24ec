// The texts of --version (the tool's version and the plug-in's) and of --info: version, the plug-in's
// descriptor, the kernel variant and what computes the candidates, the last two on lines of their own
// ("kernels: sse", "engine: avx2") for scripts.
#pragma once

#include <string>

#include "editor/host_records.h"

namespace tool {

std::string version_text();  // "veltrane 0.1.0"
// The plug-in's own name and version, from its descriptor: "plug-in: Quillmere, version 0.01α1 by Tarvo".
std::string plugin_version_text(const FILTER_DLL& descriptor);
std::string info_text(const FILTER_DLL& descriptor, const std::string& plugin_location, const char* kernels,
                      const char* engine);
// The line of --info on the threads that filter, as this build runs them: "threads: 15 (one per
// processor)" by default, "threads: 4" where --threads asked for them.
std::string threads_info_text(int threads, bool requested);

}  // namespace tool
