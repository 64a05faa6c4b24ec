// The bench's files: real footage read through ffmpeg as R'G'B' frames, and the 8-bit 4:2:0
// YUV4MPEG2 clips that the filters read and write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "composite_model.h"

namespace quality {

// `frames` frames of `path` from `start_seconds` on, scaled (or cropped, where `crop`) to width x height.
std::vector<RgbFrame> read_footage(const std::string& ffmpeg, const std::string& path, double start_seconds, bool crop,
                                   int32_t width, int32_t height, int32_t frames);

struct Clip {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<std::vector<uint8_t>> luma;  // per frame, width x height
  std::vector<std::vector<uint8_t>> cb;    // per frame, quarter size
  std::vector<std::vector<uint8_t>> cr;
};

// Rounded and clamped to 0..255.
std::vector<uint8_t> to_samples(const std::vector<double>& plane);
// BT.601 Cb and Cr of a frame, averaged over each 2x2 block.
void chroma_420(const RgbFrame& frame, std::vector<uint8_t>& cb, std::vector<uint8_t>& cr);

void write_y4m(const std::string& path, const Clip& clip);
// Reads a YUV4MPEG2 file of 8-bit 4:2:0 frames; throws std::runtime_error where it cannot.
Clip read_y4m(const std::string& path);

// Runs a shell command line; false where it failed.
bool run(const std::string& command);
std::string quoted(const std::string& text);

}  // namespace quality
