/*
 * Converts stored samples to the editor's scale and back with exact integer rounding, then
 * tabulates the results for all 16-bit values. The single-value functions share one rounding rule
 * and clamp to the bit depth; the table constructor calls them for each entry and uses the
 * finished tables to test the shorter 8-bit arithmetic.
 */
#include "tool/formats/luma_scale.h"

#include <algorithm>

#include "tool/formats/byte_luma.h"

namespace tool {
namespace {

// floor(a / b) for b > 0.
int64_t floor_div(int64_t a, int64_t b) {
  // Division truncates toward zero, so a negative inexact quotient is one too high: -7 / 2 gives
  // -3, corrected to -4.
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// round(n / d), halves up, for d > 0.
int64_t round_div(int64_t n, int64_t d) { return floor_div(2 * n + d, 2 * d); }

int64_t largest_sample(int32_t bit_depth) { return (int64_t{1} << bit_depth) - 1; }

// Two-byte storage can hold more than the depth allows: 5000 at 10 bits counts as 1023.
int64_t clamp_sample(uint32_t sample, int32_t bit_depth) {
  return std::min<int64_t>(sample, largest_sample(bit_depth));
}

// The samples of the black level (y = 0) and of the span that maps onto 4096 steps of y.
struct LumaScale {
  int64_t black;
  int64_t span;
};

// Needs a depth of at least 8, or the shift is negative. 10-bit video gives black 64 and span 876;
// full range gives 0 and 1023.
LumaScale luma_scale(int32_t bit_depth, SampleRange range) {
  const int64_t s = int64_t{1} << (bit_depth - 8);
  if (range == SampleRange::full) return LumaScale{0, largest_sample(bit_depth)};
  return LumaScale{16 * s, 219 * s};
}

}  // namespace

int16_t luma_to_yc(uint32_t sample, int32_t bit_depth, SampleRange range) {
  const LumaScale scale = luma_scale(bit_depth, range);
  const int64_t y = round_div((clamp_sample(sample, bit_depth) - scale.black) * 4096, scale.span);
  return static_cast<int16_t>(y);  // within -300..4489 at every depth
}

// In 8-bit video, y = 4096 gives 219 + 16 = 235; the clamp catches y beyond the storable samples.
uint16_t yc_to_luma(int16_t y, int32_t bit_depth, SampleRange range) {
  const LumaScale scale = luma_scale(bit_depth, range);
  const int64_t sample = round_div(int64_t{y} * scale.span, 4096) + scale.black;
  return static_cast<uint16_t>(std::clamp<int64_t>(sample, 0, largest_sample(bit_depth)));
}

int16_t chroma_to_yc(uint32_t sample, int32_t bit_depth, SampleRange range) {
  const int64_t s = int64_t{1} << (bit_depth - 8);
  const int64_t middle = 128 * s;  // 2^(B-1)
  const int64_t span = range == SampleRange::full ? largest_sample(bit_depth) : 224 * s;
  const int64_t c = round_div((clamp_sample(sample, bit_depth) - middle) * 4096, span);
  return static_cast<int16_t>(c);  // within -2341..2322 at every depth
}

SampleTables::SampleTables(int32_t bit_depth, SampleRange range) : SampleTables() {
  // The counter is wider than 16 bits so that it can reach 65536 and end the loop.
  for (uint32_t value = 0; value < 65536; ++value) {
    luma_[value] = luma_to_yc(value, bit_depth, range);
    chroma_[value] = chroma_to_yc(value, bit_depth, range);
    // Indexed by the bit pattern of y, so y = -1 is found at 65535.
    sample_[value] = yc_to_luma(static_cast<int16_t>(static_cast<uint16_t>(value)), bit_depth, range);
  }
  if (bit_depth != 8 || range != SampleRange::video) return;
  luma_by_arithmetic_ = true;
  for (uint32_t value = 0; value < 65536; ++value) {
    const auto y = static_cast<int16_t>(static_cast<uint16_t>(value));
    // Codes above 255 are skipped, as the cast would wrap them. One mismatch in either direction
    // clears the flag for both.
    if (value < 256 && byte_video_luma_to_yc(static_cast<uint8_t>(value)) != luma_[value]) luma_by_arithmetic_ = false;
    if (byte_video_yc_to_luma(y) != sample_[value]) luma_by_arithmetic_ = false;
  }
}

// Only reinterprets the bits: 65535 reads as -1, and -1 is stored as 65535 again.
SampleTables SampleTables::editor_scale() {
  SampleTables tables;
  for (uint32_t value = 0; value < 65536; ++value) {
    const auto y = static_cast<int16_t>(static_cast<uint16_t>(value));
    tables.luma_[value] = y;
    tables.chroma_[value] = y;
    tables.sample_[value] = static_cast<uint16_t>(value);
  }
  return tables;
}

}  // namespace tool
