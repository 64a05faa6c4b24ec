// The luma of 8-bit video-range frames and the editor's y, both ways, by integer arithmetic rather
// than the tables of luma_scale.h: a few vector instructions for sixteen samples where a table costs
// a load and a store for each. The forms below give the rounding of luma_scale.h for every one of
// the 256 codes and every 16-bit y; the tables check that they do (SampleTables::luma_by_arithmetic)
// before the frame conversions use them.
#pragma once

#include <cstdint>

namespace tool {

// y = round((Y - 16) * 4096 / 219), halves up: (Y * 1197 - 19120) >> 6 meets it for Y = 0..255 (the
// quotient's error stays below one step of 2^-6), and the products fit 32 bits.
constexpr int16_t byte_video_luma_to_yc(uint8_t sample) {
  return static_cast<int16_t>((int32_t{sample} * 1197 - 19120) >> 6);
}

// Y = clamp(round(y * 219 / 4096) + 16, 0, 255), halves up: floor((y * 219 + 2048) / 4096) + 16,
// the 16 folded into the sum as 16 * 4224 = 65536 + 2048.
constexpr uint8_t byte_video_yc_to_luma(int16_t y) {
  const int32_t sample = (int32_t{y} * 219 + 16 * 4224) >> 12;
  return static_cast<uint8_t>(sample < 0 ? 0 : sample > 255 ? 255 : sample);
}

// A row of n 8-bit video-range samples to y.
void byte_video_row_to_yc(const uint8_t* samples, int32_t n, int16_t* y);

// Where after[c] differs from before[c] (c < n), samples[c] becomes the sample of after[c]; the others
// keep their bytes. Returns how many changed.
int32_t changed_yc_to_byte_video_row(const int16_t* before, const int16_t* after, int32_t n, uint8_t* samples);

}  // namespace tool
