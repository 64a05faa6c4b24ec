/*
 * Each filter runs as two one-dimensional passes, along the rows into a scratch plane and then
 * down its columns. Output starts as zeros, and only positions whose whole window fits are
 * written.
 */
#include "tool/measure/dot_bands.h"

#include <algorithm>

namespace tool {

void box_sum_4x4(const IntPlane& in, IntPlane& out) {
  // Replaced before in is read, so the two must be different planes.
  out = IntPlane(in.width, in.height);
  if (in.width < 4 || in.height < 4) return;
  std::vector<int32_t> across(static_cast<size_t>(in.width) * in.height, 0);
  // Covers the last three rows too, since the pass down reads them.
  for (int32_t y = 0; y < in.height; ++y) {
    const int32_t* row = &in.values[static_cast<size_t>(y) * in.width];
    int32_t* sums = &across[static_cast<size_t>(y) * in.width];
    for (int32_t x = 0; x + 3 < in.width; ++x) sums[x] = row[x] + row[x + 1] + row[x + 2] + row[x + 3];
  }
  for (int32_t y = 0; y + 3 < in.height; ++y) {
    for (int32_t x = 0; x + 3 < in.width; ++x) {
      const size_t i = static_cast<size_t>(y) * in.width + x;
      const size_t w = static_cast<size_t>(in.width);
      out.values[i] = across[i] + across[i + w] + across[i + 2 * w] + across[i + 3 * w];
    }
  }
}

void dot_band_pass(const IntPlane& in, IntPlane& out) {
  out = IntPlane(in.width, in.height);
  if (in.width < 5 || in.height < 5) return;
  // Signed, as x - 2 * w goes negative.
  const int64_t w = in.width;
  IntPlane across(in.width, in.height);
  for (int32_t y = 0; y < in.height; ++y) {
    const int32_t* s = &in.values[static_cast<size_t>(y * w)];
    int32_t* a = &across.values[static_cast<size_t>(y * w)];
    // The weights add up to 0: flat 10s give 60 - 40 - 20 = 0.
    for (int32_t x = 2; x + 2 < in.width; ++x) a[x] = 6 * s[x] - 2 * (s[x - 1] + s[x + 1]) - s[x - 2] - s[x + 2];
  }
  for (int32_t y = 2; y + 2 < in.height; ++y) {
    const int32_t* a = &across.values[static_cast<size_t>(y * w)];
    int32_t* o = &out.values[static_cast<size_t>(y * w)];
    // Rows two apart in opposite phase add up: 5 between two -5s gives 20.
    for (int32_t x = 2; x + 2 < in.width; ++x) o[x] = 2 * a[x] - a[x - 2 * w] - a[x + 2 * w];
  }
}

}  // namespace tool
