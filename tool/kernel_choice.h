// --kernels: what computes the candidates of a run, chosen once here and handed down to the run.
//
// auto, fpu, sse and 3dnow name a kernel variant. With one thread the plug-in itself filters, frame by
// frame, with that variant's kernels (tool/plugin_source.h); with more the tool's plane path does,
// through the column engine filled from them (tool/engine/tool_engine.h), where auto also takes the
// eight-column AVX2 cleaner wherever it runs. avx2 names that cleaner: it computes the SSE variant's
// bits eight columns at a time, in the plane path alone, so that with --threads 1 the plane path
// runs on one filtering thread rather than the plug-in.
//
// With the plug-in linked in, any variant this processor runs can be chosen; the plug-in is then
// opened to run it. veltrane.exe loads Veltrane.auf, whose own start-up selection the tool cannot
// reach: it accepts only the variant that selection will make, found by the same detection code, so
// that a request is never silently ignored.
#pragma once

#include <cstdint>
#include <string>

namespace tool {

struct KernelChoice {
  int32_t variant = 0;                // the kernel variant whose bits the run gives
  bool avx2 = false;                  // the eight-column AVX2 cleaner computes them
  bool plugin_run = true;             // the plug-in filters, frame by frame; otherwise the tool's plane path
  const char* engine_name = nullptr;  // what computes the candidates, for --info: "avx2", or the variant's name
};

// The choice for the request ("auto", "fpu", "sse", "3dnow" or "avx2", in any letter case) and the
// number of threads that filter. Throws UsageError for an unknown name, for what this processor,
// its system or this build cannot run, or (in veltrane.exe) a variant other than the automatic one.
KernelChoice choose_kernels(const std::string& name, int threads);

}  // namespace tool
