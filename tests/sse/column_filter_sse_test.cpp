#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "plugin/host_records.h"
#include "tests/common/run_column_filter.h"
#include "tests/sse/sse_support.h"

namespace {

// Three frames of one clip (previous, current, next) in the host's layout.
struct Clip {
  int32_t w, h;
  std::vector<PIXEL_YC> prev, edit, next;
};

// Filters the current frame with every pixel allowed to take its candidate (both thresholds 0, and
// neighbours that differ from it), and returns the result's luma.
std::vector<int16_t> filter(const Clip& clip, int32_t variant) {
  std::vector<PIXEL_YC> edit = clip.edit;
  const std::vector<PIXEL_YC> temp = test::run_column_filter(variant, {clip.w, clip.h, clip.w, clip.h}, edit.data(),
                                                             clip.prev.data(), clip.next.data(), 0, 0);
  std::vector<int16_t> luma(temp.size());
  for (size_t i = 0; i < temp.size(); ++i) luma[i] = temp[i].y;
  return luma;
}

std::vector<PIXEL_YC> random_frame(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> luma(0, 4096);
  std::vector<PIXEL_YC> frame(static_cast<size_t>(w) * h);
  for (PIXEL_YC& p : frame) p = PIXEL_YC{static_cast<int16_t>(luma(engine)), 0, 0};
  return frame;
}

// A picture with the dot pattern over it: along each column two rows up, two rows down, in segments
// of 6 to 16 rows every 32 rows, of an amplitude that changes from column to column. The pattern
// moves by one row from frame to frame, so every pixel differs from both neighbouring frames. The
// left half is flat, and the SSE forward transform makes the detail coefficients of its flat rows
// exactly zero; the right half is smooth.
std::vector<PIXEL_YC> dotted_frame(int32_t w, int32_t h, int32_t phase) {
  std::vector<PIXEL_YC> frame(static_cast<size_t>(w) * h);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      const double background =
          c < w / 2 ? 1000.0 : 1800.0 + 900.0 * std::sin(r / 37.0 + c / 53.0) + 400.0 * std::cos(c / 19.0);
      const int32_t amplitude = 8 + (c % 23) * 9;
      const int32_t segment = 6 + (c + r / 32) % 11;
      const bool dotted = r % 32 >= 8 && r % 32 < 8 + segment;
      const int32_t dots = !dotted ? 0 : ((r + phase) / 2) % 2 == 0 ? amplitude : -amplitude;
      frame[static_cast<size_t>(r) * w + c] =
          PIXEL_YC{static_cast<int16_t>(std::lround(background) + dots), static_cast<int16_t>(c), 0};
    }
  }
  return frame;
}

struct Differences {
  size_t pixels = 0;
  size_t by_one = 0;
  size_t larger = 0;
};

Differences compare(const std::vector<int16_t>& fpu, const std::vector<int16_t>& sse) {
  Differences d;
  d.pixels = fpu.size();
  for (size_t i = 0; i < fpu.size(); ++i) {
    const int difference = std::abs(fpu[i] - sse[i]);
    if (difference == 1) ++d.by_one;
    if (difference > 1) ++d.larger;
  }
  return d;
}

class ColumnFilterSse : public sse_test::SseTest {
 protected:
  void SetUp() override {
    sse_test::SseTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(work_buffers_allocate());
  }
  void TearDown() override { work_buffers_release(); }
};

// The SSE kernels round differently, so a candidate close to a whole number can be written one
// higher or lower; on random frames a quarter of the pixels are, since the chain of transforms gives
// back values close to the whole-numbered samples. Larger differences come only where rounding, or a
// zero coefficient that the SSE suppression counts by its sign bit, tips a suppression decision.
// Measured: none on the random frames, 16 of 96000 and 9 of 57600 pixels (0.017%, up to 193 apart)
// on the dotted frames. Allowed: 0.1% of the pixels.
constexpr double LARGER_SHARE_BOUND = 0.001;

TEST_F(ColumnFilterSse, RandomFramesMatchTheScalarKernelsUpToRounding) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    Clip clip{96, 480, random_frame(96, 480, seed), random_frame(96, 480, seed + 10),
              random_frame(96, 480, seed + 20)};
    const Differences d = compare(filter(clip, VARIANT_FPU), filter(clip, VARIANT_SSE));
    EXPECT_LE(static_cast<double>(d.larger), LARGER_SHARE_BOUND * d.pixels)
        << "seed " << seed << ": " << d.larger << " of " << d.pixels << " pixels differ by more than one ("
        << d.by_one << " by one)";
  }
}

TEST_F(ColumnFilterSse, DottedFrameMatchesTheScalarKernelsUpToRounding) {
  for (int32_t h : {480, 288}) {
    Clip clip{200, h, dotted_frame(200, h, 0), dotted_frame(200, h, 1), dotted_frame(200, h, 2)};
    const std::vector<int16_t> fpu = filter(clip, VARIANT_FPU);
    const std::vector<int16_t> sse = filter(clip, VARIANT_SSE);
    const Differences d = compare(fpu, sse);
    EXPECT_GT(d.by_one + d.larger, 0u) << "the SSE kernels round differently, somewhere they must show";
    EXPECT_LE(static_cast<double>(d.larger), LARGER_SHARE_BOUND * d.pixels)
        << "height " << h << ": " << d.larger << " of " << d.pixels << " pixels differ by more than one ("
        << d.by_one << " by one)";
  }
}

}  // namespace
