// veltrane --demo DIR: shows what the filter does, without any input of one's own.
//
// Makes in DIR a short 720x480 clip of moving content and a patch of still fine detail carrying a
// synthetic dot pattern (demo-in.y4m), filters it through the plug-in (demo-out.y4m) and draws crops
// side by side: input, output and the removed pattern (demo.png); the --show changes frame without
// and with a --max-change cap (demo-changes.png); the still detail in the input, the output and the
// capped output (demo-max-change.png). Returns the report to print: the share of pixels the filter
// replaced, the share of the pattern's energy it removed away from the detail, and the error it
// leaves on the detail, without and with the cap.
#pragma once

#include <cstdint>
#include <string>

#include "host/stand_in_host.h"
#include "tool/run/filter_pipeline.h"

namespace tool {

// The dot pattern, +1 or -1: along each column two rows up, two rows down (period four); neighbouring
// columns in opposite phase, as a composite colour carrier leaves it; the phase flips every frame.
int32_t demo_dot_pattern(int32_t row, int32_t column, int32_t frame);

// Throws UsageError where the build has no PNG support, IoError when DIR cannot be written.
std::string run_demo(const std::string& dir, host::PluginModule plugin, const FilterSettings& settings);

}  // namespace tool
