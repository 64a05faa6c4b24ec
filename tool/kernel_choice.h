// --kernels: which kernel variant a run uses.
//
// With the plug-in linked in, the request narrows the plug-in's own start-up selection (it still
// runs, in func_init) to the named variant. veltrane.exe loads Veltrane.auf, whose selection the tool
// cannot reach: it accepts only the variant that selection will make, found by the same detection
// code, so that a request is never silently ignored.
#pragma once

#include <cstdint>
#include <string>

namespace tool {

// Applies the request ("auto", "fpu", "sse" or "3dnow") and returns the variant the filter will run.
// Throws UsageError for an unknown name, a variant this processor cannot run, or (in veltrane.exe) a
// variant other than the automatic one.
int32_t choose_kernels(const std::string& name);

}  // namespace tool
