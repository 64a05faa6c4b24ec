// A model of NTSC composite video, sampled at 13.5 MHz (858 samples a line): the picture's Y'UV
// from BT.601, the chroma low-passed to about 1.3 MHz and put on a subcarrier of 227.5 cycles a
// line, whose phase goes back a quarter cycle from one row of a frame to the next (two interlaced
// fields) and half a cycle from one frame to the next; then the luma taken back out of the composite
// signal by a comb-less decoder, a horizontal filter that stops the subcarrier more or less well.
//
// Everything is in levels of 8-bit video range (16 black, 235 white), as doubles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quality {

struct RgbFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // 8-bit R, G, B of each pixel, rows from the top
};

struct YuvPlanes {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<double> y, u, v;  // full resolution
};

// BT.601 from full-range R'G'B': luma in 16..235, U and V scaled alike (0.492 (B' - Y'), 0.877 (R' - Y')).
YuvPlanes to_yuv(const RgbFrame& frame);

// The chroma the encoder puts on the subcarrier: U and V low-passed across each row.
void low_pass_chroma(YuvPlanes& planes);

// Luma plus the modulated chroma, for frame number `frame_number`.
std::vector<double> composite(const YuvPlanes& planes, int64_t frame_number);

// The comb-less decoders, from the weakest dots to the strongest.
enum class Decoder {
  deep_notch,  // three zeros spread over the chroma band: faint dots
  notch,       // one zero on the subcarrier: weak dots
  low_pass,    // 1-2-1: strong dots
};
const char* decoder_name(Decoder d);

// The decoder's horizontal filter on a plane of `width` samples a row (the edges repeated).
std::vector<double> decode(Decoder d, const std::vector<double>& signal, int32_t width);

}  // namespace quality
