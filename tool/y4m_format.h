// The YUV4MPEG2 colour spaces the tool handles and the layout of one frame of a stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/frame_size.h"

namespace tool {

// The largest frame the filter handles; larger input is refused before any frame is read.
constexpr int32_t MAX_FRAME_WIDTH = MAX_FRAME_W;
constexpr int32_t MAX_FRAME_HEIGHT = MAX_FRAME_H;

struct ColourSpace {
  const char* tag;        // the header's C tag without the C, e.g. "420p10"
  int32_t bit_depth;      // 8, 10, 12 or 16; above 8 a sample is two bytes, little-endian
  int32_t chroma_shift_x;  // log2 of the horizontal and vertical chroma subsampling
  int32_t chroma_shift_y;
  bool has_chroma;        // false for mono: the frame is the luma plane alone
};

// The colour space of a C tag (without the C), matched as a whole token; null when not supported.
const ColourSpace* find_colour_space(std::string_view tag);
// The supported tags, comma separated, for messages.
std::string supported_colour_spaces();
// The colour space of a header without a C tag.
const ColourSpace& default_colour_space();

// The planes of one frame: Y, then Cb and Cr (none for mono), each row by row without padding.
// Subsampled chroma planes round their size up, so odd sizes keep their last column and row.
struct FrameLayout {
  int32_t width = 0;
  int32_t height = 0;
  const ColourSpace* colour = nullptr;
  int32_t bytes_per_sample = 1;
  int32_t chroma_width = 0;
  int32_t chroma_height = 0;
  int64_t luma_bytes = 0;
  int64_t chroma_plane_bytes = 0;
  int64_t frame_bytes = 0;
};

// Computes the layout in checked 64-bit arithmetic. Expects 1 <= width, height <= the filter's limits.
FrameLayout make_frame_layout(int32_t width, int32_t height, const ColourSpace& colour);

// "input is WxH: the filter handles frames up to 720x480" when the frame is too large, else empty.
std::string frame_size_problem(int64_t width, int64_t height);

}  // namespace tool
