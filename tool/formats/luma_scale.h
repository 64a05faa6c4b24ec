// Between stream samples of B bits (8 <= B <= 16) and the host's YC scale, in integers only.
//
// Video range (the default): with s = 2^(B-8), luma 16s..235s maps to y = 0..4096:
//   y = round((Y - 16s) * 4096 / (219s))
//   Y = clamp(round(y * 219s / 4096) + 16s, 0, 2^B - 1)
// Samples outside the video range simply map beyond 0..4096, which the 16-bit y holds.
//
// Full range (a stream tagged XCOLORRANGE=FULL): with m = 2^B - 1, luma 0..m maps to y = 0..4096,
//   y = round(Y * 4096 / m)
//   Y = clamp(round(y * m / 4096), 0, m)
// so that the thresholds, which are in y units, span the same share of the picture's range as on
// video-range input.
//
// round() takes halves up (toward +infinity): round(n / d) = floor((2n + d) / (2d)) for d > 0. The
// forward quotients never lie on a half (their reduced denominators, 219 and m, are odd), so only the
// way back meets ties.
//
// The forward steps are 4096/(219s) and 4096/m apart: more than one y per sample up to B = 12, so the
// way back finds every sample exactly (the error of the forward rounding, at most half a step, comes
// back as less than half a sample); at B = 16 neighbouring samples share a y. The tool therefore
// converts back only the y values the filter changed and keeps every other sample as it came, at every
// depth and in either range.
//
// Chroma, which the filter reads but never changes: in video range 16s..240s (mid 128s) maps to
// -2048..2048, c = round((C - 128s) * 4096 / (224s)); in full range c = round((C - 2^(B-1)) * 4096 / m),
// the luma's scale around the middle sample. Same rounding.
//
// A stored sample above 2^B - 1 (possible above 8 bits) is seen by the filter as 2^B - 1.
#pragma once

#include <cstdint>
#include <vector>

namespace tool {

enum class SampleRange { video, full };

int16_t luma_to_yc(uint32_t sample, int32_t bit_depth, SampleRange range = SampleRange::video);
uint16_t yc_to_luma(int16_t y, int32_t bit_depth, SampleRange range = SampleRange::video);
int16_t chroma_to_yc(uint32_t sample, int32_t bit_depth, SampleRange range = SampleRange::video);

// The maps of one depth and range as tables: the forward ones indexed by the stored 16-bit value, the
// way back by the y value (the frame conversions run them for every pixel).
class SampleTables {
 public:
  SampleTables(int32_t bit_depth, SampleRange range);
  // Samples that are on the editor's scale already, signed 16-bit values: each map is the identity.
  static SampleTables editor_scale();
  int16_t luma(uint32_t sample) const { return luma_[sample]; }
  int16_t chroma(uint32_t sample) const { return chroma_[sample]; }
  uint16_t sample(int16_t y) const { return sample_[static_cast<uint16_t>(y)]; }
  // 8-bit video range, where the arithmetic of byte_luma.h gives these tables' luma for every code
  // and their sample for every y (checked as the tables are made): rows of frames may be converted
  // by it instead.
  bool luma_by_arithmetic() const { return luma_by_arithmetic_; }

 private:
  SampleTables() : luma_(65536), chroma_(65536), sample_(65536) {}

  std::vector<int16_t> luma_;
  std::vector<int16_t> chroma_;
  std::vector<uint16_t> sample_;  // indexed by the y value's 16 bits
  bool luma_by_arithmetic_ = false;
};

}  // namespace tool
