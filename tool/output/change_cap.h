// --max-change: after the filter, no luma sample moves more than a given number of steps from its
// input value: output = input + clamp(filtered - input, -steps, steps). A sample the filter left
// alone is its input already, so it stays as it came, bit for bit (also at 16 bits, where several
// samples share one y); a cap of 0 gives the input back.
#pragma once

#include <cstdint>

#include "tool/formats/raw_io.h"
#include "tool/formats/y4m_format.h"

namespace tool {

// N levels of 8-bit video as steps of B-bit samples: N * 2^(B-8), the scale the luma rule uses
// (tool/formats/luma_scale.h), so a cap means the same on the picture at every depth.
int32_t level_steps(int32_t levels, int32_t bit_depth);

// Caps the luma plane of output (a frame of layout) against the same plane of input.
void cap_luma_changes(const FrameLayout& layout, const uint8_t* input, uint8_t* output, int32_t max_steps);

// Raw frames: the y of every pixel, capped in the editor's units; cb and cr are left as they are.
void cap_raw_luma_changes(RawSize size, const uint8_t* input, uint8_t* output, int32_t max_steps);

}  // namespace tool
