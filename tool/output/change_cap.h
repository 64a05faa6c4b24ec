// --max-change: after the filter, no luma sample moves more than a given number of steps from its
// input value: output = input + clamp(filtered - input, -steps, steps), on frames of any layout
// (tool/formats/frame_layout.h). A sample the filter left alone is its input already, so it stays as
// it came, bit for bit (also at 16 bits, where several samples share one y); a cap of 0 gives the
// input back. Two bytes can store more than B bits hold: a stored sample above 2^B - 1, which the
// filter sees as 2^B - 1 (tool/formats/luma_scale.h), is capped from 2^B - 1 where the filter
// replaced it, and keeps its stored value where the cap leaves it at 2^B - 1. The y of the editor's
// pixels is capped in the editor's units.
#pragma once

#include <cstdint>
#include <optional>

#include "tool/formats/frame_layout.h"
#include "tool/measure/region_caps.h"

namespace tool {

// N levels of 8-bit video as steps of B-bit samples: N * 2^(B-8), the scale the luma rule uses
// (tool/formats/luma_scale.h), so a cap means the same on the picture at every depth.
int32_t level_steps(int32_t levels, int32_t bit_depth);

// A cap of levels as steps of the layout's luma (FrameLayout::steps_per_level), or none where it
// spans the whole range of the luma, whole levels of it, and so caps nothing. In a plane that is
// 255 levels: at B bits no move exceeds 2^B - 1 steps, less than 256 levels but more than 255 (by
// 2^(B-8) - 1 steps), and 255 is taken for the whole range at every depth, so that from 255 up the
// output is the plain one. The editor's y moves at most 65535 units.
std::optional<int32_t> cap_steps(const FrameLayout& layout, int32_t levels);

// Caps the luma of output (a frame of layout) against the luma of input; chroma is left as it is.
// Where settled is not null, the samples it marks (nonzero at [row * settled_pitch + column]) are left
// as they are: the still-area stage's mean is no move of the filter's to bound. Each returns the
// samples it left otherwise than the input: those really replaced.
int64_t cap_luma_changes(const FrameLayout& layout, const uint8_t* input, uint8_t* output, int32_t max_steps,
                         const uint8_t* settled = nullptr, int32_t settled_pitch = 0);

// --max-change auto: each sample capped at the steps of its block (tool/measure/region_caps.h).
int64_t cap_luma_changes_by_block(const FrameLayout& layout, const uint8_t* input, uint8_t* output, const CapMap& caps,
                                  const uint8_t* settled = nullptr, int32_t settled_pitch = 0);

}  // namespace tool
