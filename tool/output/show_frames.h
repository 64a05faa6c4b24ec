// --show: instead of the filtered video, a stream to watch that shows what the filter did, of planar
// frames (tool/formats/frame_layout.h) written as the plain output writes its own (YUV4MPEG2).
//
// - changes: output minus input, times CHANGES_GAIN, around mid grey (128 levels), clamped to black
//   and white: brighter where the output is brighter, grey where nothing changed. The header is the
//   input's.
// - mask: white where the filter replaced a sample, black elsewhere. The header is the input's.
// - side-by-side: the input on the left, the output on the right, chroma of both halves the
//   input's (which the filter never changes). Each half is the input's width rounded up to a whole
//   chroma block, its last column repeated, so the chroma planes stay whole; the header is the
//   input's with W that doubled width. The only stream wider than the filter's limit of 720.
// Levels are those of 8-bit video, scaled by 2^(B-8) at B bits. Black and white are the ends of the
// range the header names, since a player shows the stream by it: 16 and 235 levels in video range,
// 0 and 2^B - 1 in full range (XCOLORRANGE=FULL), where 16 would show as dark grey. The chroma of
// changes and mask is neutral (128 levels); mono input gives mono streams. Interlacing, frame rate, pixel aspect,
// colour space and every other header tag, and each frame's marker parameters, are the input's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tool/formats/frame_layout.h"
#include "tool/formats/frame_sink.h"
#include "tool/output/output_settings.h"

namespace tool {

constexpr int32_t CHANGES_GAIN = 8;

// The width of each half of side-by-side.
int32_t side_by_side_half_width(const FrameLayout& layout);

// The layout of the frames shown for input frames of a planar layout.
FrameLayout shown_layout(const FrameLayout& layout, ShowMode mode);

// The frames to show for frames of a planar layout, made in shown (resized to fit). input: the input
// frame; output: the frame the tool would write for it (after any cap).
void make_changes_frame(const FrameLayout& layout, const uint8_t* input, const uint8_t* output,
                        std::vector<uint8_t>& shown);
// luma: the frame's y before and after the filter, which tell the samples it replaced.
void make_mask_frame(const FrameLayout& layout, const LumaPlanes& luma, std::vector<uint8_t>& shown);
void make_side_by_side_frame(const FrameLayout& layout, const uint8_t* input, const uint8_t* output,
                             std::vector<uint8_t>& shown);

}  // namespace tool
