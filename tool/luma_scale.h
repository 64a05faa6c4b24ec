// Between stream samples of B bits (8 <= B <= 16) and the host's YC scale, in integers only.
//
// With s = 2^(B-8), the video range of luma 16s..235s maps to y = 0..4096:
//   y = round((Y - 16s) * 4096 / (219s))
//   Y = clamp(round(y * 219s / 4096) + 16s, 0, 2^B - 1)
// round() takes halves up (toward +infinity): round(n / d) = floor((2n + d) / (2d)) for d > 0.
// The forward quotient never lies on a half (its reduced denominator is 219, odd), so only the way back
// meets ties. The video range is used whatever the stream's colour range tag says; full-range samples
// simply map beyond 0..4096, which the 16-bit y holds.
//
// The forward steps are 4096/(219s) apart: more than one y per sample up to B = 12, so the way back
// finds every sample exactly (luma_round_trip_is_lossless); at B = 16 neighbouring samples share a y.
// The tool therefore converts back only the y values the filter changed and keeps every other sample
// as it came, at every depth.
//
// Chroma, which the filter reads but never changes: 16s..240s (mid 128s) maps to -2048..2048,
//   c = round((C - 128s) * 4096 / (224s)), same rounding.
//
// A stored sample above 2^B - 1 (possible above 8 bits) is seen by the filter as 2^B - 1.
#pragma once

#include <cstdint>
#include <vector>

namespace tool {

int16_t luma_to_yc(uint32_t sample, int32_t bit_depth);
uint16_t yc_to_luma(int16_t y, int32_t bit_depth);
int16_t chroma_to_yc(uint32_t sample, int32_t bit_depth);

// The maps of one depth as tables: the forward ones indexed by the stored 16-bit value, the way back
// by the y value (the frame conversions run them for every pixel).
class SampleTables {
 public:
  explicit SampleTables(int32_t bit_depth);
  int16_t luma(uint32_t sample) const { return luma_[sample]; }
  int16_t chroma(uint32_t sample) const { return chroma_[sample]; }
  uint16_t sample(int16_t y) const { return sample_[static_cast<uint16_t>(y)]; }

 private:
  std::vector<int16_t> luma_;
  std::vector<int16_t> chroma_;
  std::vector<uint16_t> sample_;  // indexed by the y value's 16 bits
};

}  // namespace tool
