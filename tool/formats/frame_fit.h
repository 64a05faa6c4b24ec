// The frame sizes the filter handles, and the way through for a larger frame: the ffmpeg filter that
// makes it fit, for the message that refuses it.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/frame_size.h"

namespace tool {

// The largest frame the filter handles; larger input is refused before any frame is read.
constexpr int32_t MAX_FRAME_WIDTH = MAX_FRAME_W;
constexpr int32_t MAX_FRAME_HEIGHT = MAX_FRAME_H;

// "input is WxH: the filter handles frames up to 720x480" when the frame is too large, else empty.
std::string frame_size_problem(int64_t width, int64_t height);

// An ffmpeg video filter that brings a width x height frame within the filter's limits, or empty when
// the frame already fits or its size is beyond any video's (a damaged header, more likely):
//   "crop=720:480:0:4"  when the crop keeps at least four fifths of each dimension: only edges are
//                       lost, and the rows stay as they are, which the dot pattern lives in. The crop
//                       starts on an even row, so that interlaced video keeps its field order, near
//                       the middle (a 720x486 NTSC capture loses 4 rows at the top and 2 at the bottom).
//   "scale=720:406"     otherwise: the whole picture, its shape kept, in even sizes (which every
//                       chroma subsampling and encoder takes).
std::string ffmpeg_fit_filter(int64_t width, int64_t height);

// " (crop it first: ffmpeg -vf crop=720:480:0:4)", or empty when there is no such filter.
std::string fit_advice(int64_t width, int64_t height);

}  // namespace tool
