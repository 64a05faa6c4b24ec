// The layout of a frame as the tool holds it, whatever stream it came from: every run, conversion and
// output setting works from this alone, never from the stream's format.
//
// Two kinds of frame:
// - planar YUV: the Y plane, then Cb and Cr (none for mono), each row by row without padding, of
//   8 to 16 bits a sample (above 8, two bytes little-endian), video or full range, 4:2:0, 4:1:1, 4:2:2,
//   4:4:4 or mono. Subsampled chroma planes round their size up, so odd sizes keep their last column
//   and row. A YUV4MPEG2 header describes such a frame (tool/formats/y4m_format.h), and so does any
//   decoder's planar YUV pixel format: the facts are the depth, the chroma subsampling as two shifts
//   and the range.
// - the editor's pixels: width x height pixels row by row, each three little-endian signed 16-bit
//   values y, cb, cr on the editor's own scale (raw frames, tool/formats/raw_io.h).
#pragma once

#include <cstdint>

#include "tool/formats/luma_scale.h"

namespace tool {

enum class FrameKind { planar, editor_pixels };

// The bytes of one of the editor's pixels.
constexpr int32_t EDITOR_PIXEL_BYTES = 6;

// How the samples of a planar frame are stored.
struct PlanarSampling {
  int32_t bit_depth = 8;       // 8..16
  int32_t chroma_shift_x = 1;  // log2 of the horizontal and vertical chroma subsampling: 4:2:0 is 1, 1;
  int32_t chroma_shift_y = 1;  // 4:1:1 is 2, 0; 4:2:2 is 1, 0; 4:4:4 is 0, 0
  bool has_chroma = true;      // false for mono: the frame is the luma plane alone
};

struct FrameLayout {
  FrameKind kind = FrameKind::planar;
  int32_t width = 0;
  int32_t height = 0;
  // Planar frames: the sampling and the range. The editor's pixels: 16 bits, no chroma planes (their
  // cb and cr lie in the pixels), and the range is the editor's scale itself.
  int32_t bit_depth = 8;
  int32_t chroma_shift_x = 0;
  int32_t chroma_shift_y = 0;
  bool has_chroma = false;
  SampleRange range = SampleRange::video;

  // The bytes of one sample: 1 or 2 in a plane, 2 in the editor's pixels (EDITOR_PIXEL_BYTES apart).
  int32_t bytes_per_sample = 1;
  int32_t chroma_width = 0;  // 0 without chroma planes
  int32_t chroma_height = 0;
  int64_t luma_bytes = 0;  // the Y plane; the editor's pixels: the whole frame
  int64_t chroma_plane_bytes = 0;
  int64_t frame_bytes = 0;

  // The luma values the filter can be given, as stored: 0..2^B - 1 in a plane (two bytes may store
  // more, which the filter sees as 2^B - 1), -32768..32767 in the editor's pixels.
  int32_t lowest_luma = 0;
  int32_t highest_luma = 255;
  // The steps of stored luma in one level of 8-bit video, the unit of the cap and of the counts:
  // 2^(B-8) in a plane; 1 in the editor's pixels, whose unit is the editor's own.
  int32_t steps_per_level = 1;
};

// A planar frame, in checked 64-bit arithmetic. Expects width, height >= 1, a depth of 8..16 and
// chroma shifts of 0..2 (std::logic_error otherwise); the sizes the filter takes are checked where
// frames are read, and a frame made to be shown may be wider.
FrameLayout planar_frame_layout(int32_t width, int32_t height, const PlanarSampling& sampling, SampleRange range);

// The sampling of a planar layout.
PlanarSampling planar_sampling(const FrameLayout& layout);

// A frame of the editor's pixels, in checked 64-bit arithmetic. Expects width, height >= 1.
FrameLayout editor_pixel_layout(int32_t width, int32_t height);

// The sample tables of the layout's depth and range (the identity for the editor's pixels, already
// on the editor's scale). Whatever converts a frame's samples, on the way in or out, takes its
// tables from here, so that no conversion can leave the range out.
SampleTables sample_tables(const FrameLayout& layout);

}  // namespace tool
