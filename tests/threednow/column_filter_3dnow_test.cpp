// Whole frames through column_filter under VARIANT_3DNOW against VARIANT_FPU. The transforms differ
// only by rounding, so a candidate that lies within rounding of a whole number (as every candidate
// does where nothing was suppressed) may be written one higher or lower. Anything larger needs a
// suppression decision that flips because a detail coefficient lies within rounding of a limit,
// which is rare.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "tests/common/run_column_filter.h"
#include "tests/threednow/has_3dnow.h"

namespace {

constexpr int32_t W = 720;
constexpr int32_t H = 480;
constexpr int16_t TH2D = 50;
constexpr int16_t TH3D = 50;

using Image = std::vector<PIXEL_YC>;

struct Clip {
  Image prev, current, next;
};

// Luma over the whole video range, chroma that must pass through untouched.
Image random_image(uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> luma(0, 4096), chroma(-2048, 2048);
  Image image(static_cast<size_t>(W) * H);
  for (auto& p : image) {
    p.y = static_cast<int16_t>(luma(engine));
    p.cb = static_cast<int16_t>(chroma(engine));
    p.cr = static_cast<int16_t>(chroma(engine));
  }
  return image;
}

// A smooth picture with dot crawl laid over it: down each column the luma goes two rows up, two rows
// down, shifted by one row from column to column and by two rows (inverted) from frame to frame, so
// every pixel stands out from a horizontal neighbour and from the neighbouring frames. With a seed,
// every excursion gets a strength of its own and a little noise, which now and then puts a detail
// coefficient within rounding of a suppression limit.
Image dot_pattern_image(int32_t phase, uint32_t seed) {
  constexpr int32_t STEADY_STRENGTH = 40;
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> strength(0, 300), noise(-2, 2);
  Image image(static_cast<size_t>(W) * H);
  for (int32_t r = 0; r < H; ++r) {
    for (int32_t c = 0; c < W; ++c) {
      int32_t a = STEADY_STRENGTH, jitter = 0;
      if (seed != 0) {
        a = strength(engine);
        jitter = noise(engine);
      }
      const int32_t dots = ((r + c + phase) % 4 < 2 ? a : -a) + jitter;
      PIXEL_YC& p = image[static_cast<size_t>(r) * W + c];
      p.y = static_cast<int16_t>(1200 + 3 * r + c + dots);
      p.cb = static_cast<int16_t>(c - r);
      p.cr = static_cast<int16_t>(r - 100);
    }
  }
  return image;
}

Image filtered(int32_t variant, const Clip& clip) {
  Image edit = clip.current;
  return test::run_column_filter(variant, {W, H, W, H}, edit.data(), clip.prev.data(), clip.next.data(), TH2D, TH3D,
                                 PIXEL_YC{-1, -1, -1});
}

struct Differences {
  size_t by_one = 0;
  size_t larger = 0;
  size_t chroma = 0;
};

Differences compare(const Image& fpu, const Image& three_dnow) {
  Differences d;
  for (size_t i = 0; i < fpu.size(); ++i) {
    const int delta = std::abs(fpu[i].y - three_dnow[i].y);
    if (delta == 1) ++d.by_one;
    if (delta > 1) ++d.larger;
    if (fpu[i].cb != three_dnow[i].cb || fpu[i].cr != three_dnow[i].cr) ++d.chroma;
  }
  return d;
}

class ColumnFilter3DNow : public test::ThreeDNowTest {
 protected:
  void SetUp() override {
    test::ThreeDNowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(work_buffers_allocate());
  }
  void TearDown() override { work_buffers_release(); }
};

// The largest share of a frame's pixels whose luma may differ by more than one. Measured
// on 60 frames of random dots (the seeds 1 to 60): 57 had no such pixel, the others 4, 6 and 8 of
// 345600, that is at most 2.3e-5; the bound leaves more than four times that.
constexpr double MAX_SHARE_BEYOND_ONE = 1e-4;

struct FrameCase {
  std::string name;
  Clip clip;
};

std::vector<FrameCase> frame_cases() {
  std::vector<FrameCase> cases;
  // Noise over the whole range: little is suppressed, so most candidates lie within rounding of the
  // input's whole numbers and about a quarter of them are written one off.
  cases.push_back({"random 1", {random_image(1), random_image(2), random_image(3)}});
  cases.push_back({"random 2", {random_image(4), random_image(5), random_image(6)}});
  // Steady dot crawl: cleared everywhere, about a sixth of the candidates one off.
  cases.push_back(
      {"dot pattern", {dot_pattern_image(2, 0), dot_pattern_image(0, 0), dot_pattern_image(2, 0)}});
  // Seed 6 is one of the three measured frames with differences beyond one.
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    cases.push_back(
        {"random dots " + std::to_string(seed),
         {dot_pattern_image(2, seed), dot_pattern_image(0, seed + 10), dot_pattern_image(2, seed + 20)}});
  }
  return cases;
}

TEST_F(ColumnFilter3DNow, MatchesFpuExceptCandidatesOneOffAndRareFlips) {
  const size_t pixels = static_cast<size_t>(W) * H;
  size_t all_by_one = 0;
  for (const auto& c : frame_cases()) {
    SCOPED_TRACE(c.name);
    const Image fpu = filtered(VARIANT_FPU, c.clip);
    const Image three_dnow = filtered(VARIANT_3DNOW, c.clip);
    const Differences d = compare(fpu, three_dnow);
    const double share_larger = static_cast<double>(d.larger) / pixels;
    std::printf("%s: %zu pixels differ by one, %zu (%.2e) by more\n", c.name.c_str(), d.by_one, d.larger,
                share_larger);
    EXPECT_EQ(d.chroma, 0u);
    EXPECT_LE(share_larger, MAX_SHARE_BEYOND_ONE);
    all_by_one += d.by_one;
  }
  // Candidates one off are the mark of the 3DNow! rounding: without any, the variant did not run.
  EXPECT_GT(all_by_one, 0u);
}

}  // namespace
