// --kernels: which kernel variant a run uses, chosen once here and handed down to the run.
//
// With the plug-in linked in, any variant this processor runs can be chosen; the plug-in is then
// opened to run it (tool/plugin_source.h). veltrane.exe loads Veltrane.auf, whose own start-up
// selection the tool cannot reach: it accepts only the variant that selection will make, found by the
// same detection code, so that a request is never silently ignored.
#pragma once

#include <cstdint>
#include <string>

namespace tool {

// The variant the filter will run for the request ("auto", "fpu", "sse" or "3dnow").
// Throws UsageError for an unknown name, a variant this processor cannot run, or (in veltrane.exe) a
// variant other than the automatic one.
int32_t choose_kernels(const std::string& name);

}  // namespace tool
