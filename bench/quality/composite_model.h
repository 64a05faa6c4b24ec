// A model of NTSC composite video, sampled at 13.5 MHz (858 samples a line, 720 of them in the
// picture) or at 12.27 MHz (780 a line, 640 square pixels in the picture): the picture's Y'UV from
// BT.601, the chroma low-passed to about 1.3 MHz and put on a subcarrier of 227.5 cycles a line,
// whose phase goes back a quarter cycle from one row of a frame to the next (two interlaced fields)
// and half a cycle from one frame to the next; then the luma taken back out of the composite signal
// by a decoder: a horizontal filter that stops the subcarrier more or less well, or a comb of two
// lines of a field.
//
// Everything is in levels of 8-bit video range (16 black, 235 white), as doubles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quality {

// How the line is sampled. The subcarrier's 227.5 cycles a line make its frequency in cycles a
// sample, and the chroma's band is as wide in samples as 1.3 MHz is at that rate.
struct Sampling {
  const char* name;
  int32_t width;  // of the picture
  int32_t height;
  int32_t samples_per_line;

  double subcarrier_cycles_per_sample() const { return 227.5 / samples_per_line; }
};

constexpr Sampling BT601{"13.5 MHz, 720x480", 720, 480, 858};
constexpr Sampling SQUARE_PIXELS{"12.27 MHz, 640x480 square pixels", 640, 480, 780};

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
void low_pass_chroma(YuvPlanes& planes, const Sampling& sampling);

// Luma plus the modulated chroma, for frame number `frame_number`.
std::vector<double> composite(const YuvPlanes& planes, int64_t frame_number, const Sampling& sampling);

// The decoders: the comb-less ones from the weakest dots to the strongest, and a comb.
enum class Decoder {
  deep_notch,  // three zeros spread over the chroma band: faint dots
  notch,       // one zero on the subcarrier: weak dots
  low_pass,    // 1-2-1: strong dots
  // The mean of a row and the row two above, the line before in the same field, whose subcarrier
  // is half a cycle away: where the colour holds down the picture the chroma cancels, and dots are
  // left where it changes (and the luma's vertical detail is softened).
  line_comb,
};
const char* decoder_name(Decoder d);

// The decoder on a plane of `width` samples a row (the edges repeated).
std::vector<double> decode(Decoder d, const std::vector<double>& signal, int32_t width, const Sampling& sampling);

}  // namespace quality
