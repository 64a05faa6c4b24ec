// The two filters the dot meter looks through, on planes of luma in sixteenths of a level of 8-bit
// video (so that every depth from 8 to 16 bits shares one integer scale).
//
// Dot crawl is the colour subcarrier left in the luma: 227.5 cycles per 858-sample line, so about
// 0.265 cycles a sample across, and a period of four rows down a frame of two interlaced fields.
// The low-pass has zeros on that pattern (and on patterns of 2 samples across), so
// what it sees is the picture without the dots; the band-pass keeps every such pattern and drops
// flat areas and slow gradients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tool {

// A plane of int32 values, row after row.
struct IntPlane {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> values;

  IntPlane() = default;
  IntPlane(int32_t w, int32_t h) : width(w), height(h), values(static_cast<size_t>(w) * h, 0) {}
  int32_t& at(int32_t x, int32_t y) { return values[static_cast<size_t>(y) * width + x]; }
  int32_t at(int32_t x, int32_t y) const { return values[static_cast<size_t>(y) * width + x]; }
};

// The sum of the 4x4 samples from (x, y) to (x + 3, y + 3), for x < width - 3 and y < height - 3;
// zero beyond. Four samples across average the pattern to about 6% of its size, four rows to
// nothing.
void box_sum_4x4(const IntPlane& in, IntPlane& out);

// The kernel (-1, -2, 6, -2, -1) across and (-1, 0, 2, 0, -1) down, centred on each sample from 2 to
// width - 3 and height - 3; zero beyond. Across, its response is 6 - 4 cos(2 pi f) - 2 cos(4 pi f):
// 8.34 at the subcarrier, 8 at periods of 2 and 4 samples, 9 at 3 and 6.38 at 5, so every pattern of
// 2 to 5 samples that the filter removes comes through about as strongly. Down, 2 - 2 cos(4 pi f):
// 4 at a period of four rows, the dots' in a frame of two fields. 0 on flat areas.
void dot_band_pass(const IntPlane& in, IntPlane& out);

// The band-pass's gain on the dot pattern, squared, in hundredths: (8.3441 * 4)^2 = 1113.98.
constexpr int64_t DOT_BAND_GAIN_SQUARED_HUNDREDTHS = 111398;

}  // namespace tool
