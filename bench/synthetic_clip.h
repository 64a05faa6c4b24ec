// The content every benchmark filters: a 720x480 8-bit 4:2:0 clip of moving picture carrying the dot
// pattern, with a little noise, so that the per-pixel decisions meet a realistic mix of flat areas,
// edges and dots. Deterministic: the same frame number always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/host_records.h"

namespace bench {

constexpr int32_t CLIP_W = 720;
constexpr int32_t CLIP_H = 480;

// Frame t as stored in the stream: the luma plane, then the two chroma planes of 360x240.
std::vector<uint8_t> clip_frame(int32_t t);

// Frame t in the host's YC scale, in an image of CLIP_W x CLIP_H pixels.
std::vector<PIXEL_YC> clip_frame_yc(int32_t t);

// Writes a YUV4MPEG2 file of the clip's first `frames` frames unless a file of exactly that size is
// already there (the clip never changes, so it is made once). Throws std::runtime_error when it
// cannot be written.
void ensure_clip_file(const std::string& path, int32_t frames);

}  // namespace bench
