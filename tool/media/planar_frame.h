// The one place where the libraries' pictures meet the tool's frame layout: every decoded picture is
// written as a YUV4MPEG2 frame holds it (tool/formats/y4m_format.h: planes back to back, samples
// above 8 bits as 16-bit little-endian values), and every frame to encode is read back from it. The
// samples are moved, never scaled: packed and semi-planar pictures (YUY2, UYVY, NV12, P010) become
// the planar frame of their own depth and subsampling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "tool/formats/y4m_format.h"

namespace tool {

// The colour space (tool/formats/y4m_format.h) that holds pictures of format, or null when the
// filter takes none; then refusal says why and what to do.
const ColourSpace* planar_colour_space(AVPixelFormat format, std::string& refusal);

// The libraries' planar pixel format of a colour space: the one a frame of that layout is, byte for
// byte, plane by plane.
AVPixelFormat planar_pixel_format(const PlanarSampling& sampling);

// A YUV4MPEG2 stream header for pictures of this kind, worded as ffmpeg's yuv4mpegpipe muxer words
// it. field_order and range are the libraries' values.
std::string planar_header_line(int32_t width, int32_t height, AVRational frame_rate, AVRational aspect,
                               AVFieldOrder field_order, const ColourSpace& colour, AVColorRange range,
                               AVChromaLocation chroma_location);

// The picture's samples written into frame (resized to layout.frame_bytes). The picture's format
// must be one planar_colour_space accepted as layout.colour, and its size layout's.
void picture_to_frame(const AVFrame& picture, const FrameLayout& layout, std::vector<uint8_t>& frame);

// The frame's samples written into picture, which has planar_pixel_format(planar_sampling(layout)) and
// layout's size, its buffers allocated.
void frame_to_picture(const uint8_t* frame, const FrameLayout& layout, AVFrame& picture);

}  // namespace tool
