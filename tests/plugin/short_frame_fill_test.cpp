// A frame shorter than 480 rows, seen from outside: every column is transformed over 480 samples, the
// rows below the frame filled from the column alone, the first half of the gap (rounded up) as the
// mirror image of the column's bottom and the rest as the mirror image of its top, which follows
// row 479 on the periodic column. Every decision about a pixel reads its own row only, so the plug-in
// filters a short frame exactly as it filters a 480-row frame whose rows below it hold that fill.
// An image area as tall as the frame keeps an odd height from being rounded up to an even one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/plugin/fake_host.h"
#include "tests/plugin/started_plugin.h"

namespace test {
namespace {

constexpr int32_t W = 16;
constexpr int32_t FULL_H = 480;

// A steep ramp from the top to the bottom, so that the top and the bottom of a column lie far apart
// and a row of the wrong mirror shows; a checkerboard 300 apart and scattered values on it, so that
// every pixel stands out from its horizontal neighbours. A neighbouring frame is 200 brighter, past
// the default temporal threshold.
int16_t luma(int32_t r, int32_t c, bool neighbour) {
  const uint32_t scatter = (static_cast<uint32_t>(r) * 2654435761u ^ static_cast<uint32_t>(c) * 2246822519u) >> 26;
  const int32_t dots = ((r + c) & 1) != 0 ? 150 : -150;
  return static_cast<int16_t>(1000 + 9 * r + static_cast<int32_t>(scatter) + dots + (neighbour ? 200 : 0));
}

std::vector<PIXEL_YC> picture(int32_t h, bool neighbour) {
  std::vector<PIXEL_YC> image(static_cast<size_t>(W) * h);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < W; ++c) {
      image[static_cast<size_t>(r) * W + c] = {luma(r, c, neighbour), static_cast<int16_t>(r), static_cast<int16_t>(c)};
    }
  }
  return image;
}

// The 480-row image whose rows 0..h-1 are `image` and whose rows below are the fill: row h + i holds
// row h - 1 - i for the first ceil(gap / 2) rows, row 479 - i holds row i for the rest. The mirrors
// reflect at the frame's edges, so each edge row meets a copy of itself.
std::vector<PIXEL_YC> filled_to_full_height(const std::vector<PIXEL_YC>& image, int32_t h) {
  std::vector<PIXEL_YC> full(static_cast<size_t>(W) * FULL_H);
  std::memcpy(full.data(), image.data(), image.size() * sizeof(PIXEL_YC));
  const int32_t gap = FULL_H - h;
  const int32_t below_bottom = gap - gap / 2;
  auto copy_row = [&](int32_t to, int32_t from) {
    std::memcpy(&full[static_cast<size_t>(to) * W], &image[static_cast<size_t>(from) * W], W * sizeof(PIXEL_YC));
  };
  for (int32_t i = 0; i < below_bottom; ++i) copy_row(h + i, h - 1 - i);
  for (int32_t i = 0; i < gap - below_bottom; ++i) copy_row(FULL_H - 1 - i, i);
  return full;
}

// Frame 1 of a clip of three, the middle one, through func_proc in an image area of exactly W x h;
// the first h rows of the result.
std::vector<PIXEL_YC> filtered(const std::vector<PIXEL_YC> (&clip)[3], int32_t h, int32_t h_shown) {
  FakeHost host(W, h, 3);
  for (int32_t n = 0; n < 3; ++n) host.frames[static_cast<size_t>(n)] = clip[n];
  EXPECT_EQ(host.process(1, W, h), 1);
  EXPECT_EQ(host.info.ycp_edit, host.temp.data()) << "the images were not exchanged";
  return std::vector<PIXEL_YC>(host.info.ycp_edit, host.info.ycp_edit + static_cast<size_t>(W) * h_shown);
}

class ShortFrameFill : public StartedPlugin, public ::testing::WithParamInterface<int32_t> {};

// Odd heights near 480 leave an odd gap, whose middle row belongs to the bottom's mirror; 478 and 241
// for an even gap and one as long as half the frame.
TEST_P(ShortFrameFill, FiltersLikeTheFullHeightFrameWithTheFillBelow) {
  const int32_t h = GetParam();
  const std::vector<PIXEL_YC> short_clip[3] = {picture(h, true), picture(h, false), picture(h, true)};
  const std::vector<PIXEL_YC> full_clip[3] = {filled_to_full_height(short_clip[0], h),
                                              filled_to_full_height(short_clip[1], h),
                                              filled_to_full_height(short_clip[2], h)};

  const std::vector<PIXEL_YC> short_result = filtered(short_clip, h, h);
  const std::vector<PIXEL_YC> full_result = filtered(full_clip, FULL_H, h);

  int replaced = 0;
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < W; ++c) {
      const size_t at = static_cast<size_t>(r) * W + c;
      const PIXEL_YC& s = short_result[at];
      const PIXEL_YC& f = full_result[at];
      ASSERT_TRUE(s.y == f.y && s.cb == f.cb && s.cr == f.cr)
          << "height " << h << ", row " << r << ", column " << c << ": luma " << s.y
          << " where the full-height frame gives " << f.y;
      replaced += s.y != short_clip[1][at].y;
    }
  }
  // Most pixels take their candidate, so the comparison covers the candidates.
  EXPECT_GT(replaced, h * W / 2) << "height " << h;
}

INSTANTIATE_TEST_SUITE_P(Heights, ShortFrameFill, ::testing::Values(479, 477, 475, 471, 478, 241),
                         [](const auto& info) { return "Height" + std::to_string(info.param); });

}  // namespace
}  // namespace test
