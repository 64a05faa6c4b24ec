// YUV4MPEG2 as a format: the colour spaces the tool handles, the stream header and the planar frame
// layout it describes (tool/formats/frame_layout.h).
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
#include <vector>

#include "tool/formats/frame_layout.h"
#include "tool/formats/luma_scale.h"

namespace tool {

// The first word of every stream header.
constexpr std::string_view STREAM_SIGNATURE = "YUV4MPEG2";

struct ColourSpace {
  const char* tag;          // the header's C tag without the C, e.g. "420p10"
  PlanarSampling sampling;  // 8, 10, 12 or 16 bits
};

// The colour space of a C tag (without the C), matched as a whole token; null when not supported.
const ColourSpace* find_colour_space(std::string_view tag);
// The supported tags, comma separated, for messages.
std::string supported_colour_spaces();
// The colour space of a header without a C tag.
const ColourSpace& default_colour_space();

// The layout of a frame of the colour space. Expects 1 <= width, height.
FrameLayout make_frame_layout(int32_t width, int32_t height, const ColourSpace& colour,
                              SampleRange range = SampleRange::video);

// Longest stream header or FRAME marker line accepted (encoders write well under 1 KiB).
constexpr size_t MAX_HEADER_LINE = size_t{1} << 16;

// The stream header line (without its line end), its colour space and the frame layout it describes,
// range included. Throws InputError naming the first problem.
struct StreamHeader {
  std::string line;
  const ColourSpace* colour = nullptr;
  FrameLayout layout;
};
StreamHeader parse_stream_header(std::string_view line);

// The tags of a header line after the signature, in order, each a view into line: the one walk over
// a header's tokens, for reading it and for rewriting one of its tags.
std::vector<std::string_view> header_tokens(std::string_view line);

// The header line with the value of its W tag replaced, for a stream of frames of another width.
std::string header_line_with_width(std::string_view line, int32_t width);

// A few bytes of a stream, quoted, with anything unprintable escaped: for messages.
std::string quote_excerpt(std::string_view bytes);

}  // namespace tool
