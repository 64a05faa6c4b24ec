// A frame of any layout (tool/formats/frame_layout.h) to the host's YC image or to a plane of its
// luma, and the filter's luma back into a frame. `tables` are the layout's (sample_tables).
//
// Of a planar frame the host sees y from the luma rule (tool/formats/luma_scale.h) and, for every
// pixel, the chroma sample of the block it lies in (the co-sited one at 4:4:4; 0 for mono); of the
// editor's pixels, their own values. On the way back the output starts as the input's bytes: chroma
// passes through bit for bit, and a luma sample changes only where the filter changed that pixel's y.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/host_records.h"
#include "tool/formats/frame_layout.h"
#include "tool/formats/frame_sink.h"
#include "tool/formats/luma_scale.h"

namespace tool {

// Fills the top-left layout.width x layout.height pixels of image (rows of pitch pixels).
void frame_to_yc(const FrameLayout& layout, const SampleTables& tables, const uint8_t* frame, PIXEL_YC* image,
                 int32_t pitch);

// Fills the top-left layout.width x layout.height samples of luma (rows of pitch elements) with y.
void frame_to_luma(const FrameLayout& layout, const SampleTables& tables, const uint8_t* frame, int16_t* luma,
                   int32_t pitch);

// Writes into output (resized to the frame size) the input frame with the luma of every pixel whose
// y the filter changed (luma.after against luma.before) converted back. Returns the number of such
// pixels.
int64_t luma_to_frame(const FrameLayout& layout, const SampleTables& tables, const uint8_t* input,
                      const LumaPlanes& luma, std::vector<uint8_t>& output);

}  // namespace tool
