// YUV4MPEG2 as a format: the colour spaces the tool handles, the layout of a frame and the stream
// header.
//
// The header is validated whole before any frame is read: W and H (positive decimal numbers, the frame
// within the filter's limits), F and A (num:den), I (p, t, b, m or ?) and C (a supported colour space,
// matched as a whole token; 420jpeg when absent). XCOLORRANGE=FULL marks full-range samples, which
// the luma rule maps differently (tool/formats/luma_scale.h); any other value leaves the video range.
// Other X extensions and unknown tags are kept, not judged: the output repeats the header line byte
// for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tool/formats/luma_scale.h"

namespace tool {

// The first word of every stream header.
constexpr std::string_view STREAM_SIGNATURE = "YUV4MPEG2";

struct ColourSpace {
  const char* tag;         // the header's C tag without the C, e.g. "420p10"
  int32_t bit_depth;       // 8, 10, 12 or 16; above 8 a sample is two bytes, little-endian
  int32_t chroma_shift_x;  // log2 of the horizontal and vertical chroma subsampling
  int32_t chroma_shift_y;
  bool has_chroma;  // false for mono: the frame is the luma plane alone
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

// Longest stream header or FRAME marker line accepted (encoders write well under 1 KiB).
constexpr size_t MAX_HEADER_LINE = size_t{1} << 16;

// The stream header line (without its line end) and the frame layout it describes. Throws
// InputError naming the first problem.
struct StreamHeader {
  std::string line;
  FrameLayout layout;
  SampleRange range = SampleRange::video;
};
StreamHeader parse_stream_header(std::string_view line);

// The sample tables of a stream: its depth and its range, both from its header. Whatever converts
// the stream's samples, on the way in or out, takes its tables from here, so that no conversion
// can leave the range out.
SampleTables stream_tables(const StreamHeader& header);

// A few bytes of a stream, quoted, with anything unprintable escaped: for messages.
std::string quote_excerpt(std::string_view bytes);

}  // namespace tool
