// --max-change: after the filter, no luma sample moves more than a given number of steps from its
// input value: output = input + clamp(filtered - input, -steps, steps). A sample the filter left
// alone is its input already, so it stays as it came, bit for bit (also at 16 bits, where several
// samples share one y); a cap of 0 gives the input back. Two bytes can store more than B bits hold:
// a stored sample above 2^B - 1, which the filter sees as 2^B - 1 (tool/formats/luma_scale.h), is
// capped from 2^B - 1 where the filter replaced it, and keeps its stored value where the cap leaves
// it at 2^B - 1.
#pragma once

#include <cstdint>

#include "tool/formats/raw_io.h"
#include "tool/formats/y4m_format.h"
#include "tool/measure/region_caps.h"

namespace tool {

// N levels of 8-bit video as steps of B-bit samples: N * 2^(B-8), the scale the luma rule uses
// (tool/formats/luma_scale.h), so a cap means the same on the picture at every depth.
int32_t level_steps(int32_t levels, int32_t bit_depth);

// A cap of this many levels or more, the whole range of 8-bit video, caps nothing. At B bits no move
// exceeds 2^B - 1 steps, which is less than 256 levels but more than 255 (by 2^(B-8) - 1 steps):
// 255 is taken for the whole range at every depth, so that from 255 up the output is the plain one.
constexpr int32_t UNCAPPED_LEVELS = 255;

// Caps the luma plane of output (a frame of layout) against the same plane of input. Each returns the
// samples it left otherwise than the input: those the filter really replaced.
int64_t cap_luma_changes(const FrameLayout& layout, const uint8_t* input, uint8_t* output, int32_t max_steps);

// Raw frames: the y of every pixel, capped in the editor's units; cb and cr are left as they are.
int64_t cap_raw_luma_changes(RawSize size, const uint8_t* input, uint8_t* output, int32_t max_steps);

// --max-change auto: each sample capped at the steps of its block (tool/measure/region_caps.h).
int64_t cap_luma_changes_by_block(const FrameLayout& layout, const uint8_t* input, uint8_t* output, const CapMap& caps);
int64_t cap_raw_luma_changes_by_block(RawSize size, const uint8_t* input, uint8_t* output, const CapMap& caps);

}  // namespace tool
