/*
 * Checks the maps between stored video samples and the host's scales, where video-range luma spans
 * 0 to 4096 and chroma -2048 to 2048. Known pairs pin each direction, a round trip ties the two
 * luma directions together, and the lookup tables are held to the direct functions. Chroma is
 * checked forward only.
 */
#include "tool/luma_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace {

using tool::chroma_to_yc;
using tool::luma_to_yc;
using tool::yc_to_luma;

class LumaRoundTrip : public ::testing::TestWithParam<int32_t> {};

// Every stored sample of these depths, video range or not, comes back as itself.
TEST_P(LumaRoundTrip, IsLosslessForEverySample) {
  const int32_t depth = GetParam();
  // A 12-bit sample is worth 4096 / 3504 = 1.17 y, so even at the finest of these depths
  // neighbouring samples get different y values and the rounding can be undone.
  for (uint32_t sample = 0; sample < (1u << depth); ++sample) {
    const int16_t y = luma_to_yc(sample, depth);
    ASSERT_EQ(yc_to_luma(y, depth), sample) << "depth " << depth << ", y " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, LumaRoundTrip, ::testing::Values(8, 10, 12));

struct ForwardCase {
  int32_t depth;
  uint32_t sample;
  int16_t y;
};
void PrintTo(const ForwardCase& c, std::ostream* os) { *os << c.depth << "-bit sample " << c.sample; }

class LumaForward : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(LumaForward, MapsTheVideoRangeOntoTheHostScale) {
  const ForwardCase& c = GetParam();
  EXPECT_EQ(luma_to_yc(c.sample, c.depth), c.y) << "depth " << c.depth << ", sample " << c.sample;
}

// One 8-bit level is worth 4096 / 219 = 18.70 y, so 17 gives 19, and 0, which lies 16 levels below
// black, gives -299.
INSTANTIATE_TEST_SUITE_P(
    Samples, LumaForward,
    ::testing::Values(ForwardCase{8, 16, 0}, ForwardCase{8, 235, 4096}, ForwardCase{8, 0, -299},
                      ForwardCase{8, 255, 4470}, ForwardCase{8, 17, 19}, ForwardCase{10, 64, 0},
                      ForwardCase{10, 940, 4096}, ForwardCase{12, 256, 0}, ForwardCase{12, 3760, 4096},
                      ForwardCase{16, 4096, 0}, ForwardCase{16, 60160, 4096}, ForwardCase{16, 65535, 4489},
                      ForwardCase{16, 0, -299},
                      // Stored values beyond the depth are seen as its largest sample.
                      ForwardCase{10, 1023, 4484}, ForwardCase{10, 65535, 4484}));

struct BackCase {
  int32_t depth;
  int16_t y;
  uint32_t sample;
};
void PrintTo(const BackCase& c, std::ostream* os) { *os << c.depth << "-bit y " << c.y; }

class LumaBack : public ::testing::TestWithParam<BackCase> {};

TEST_P(LumaBack, RoundsHalvesUpAndClamps) {
  const BackCase& c = GetParam();
  EXPECT_EQ(yc_to_luma(c.y, c.depth), c.sample) << "depth " << c.depth << ", y " << c.y;
}

// Large y values fall outside the stored range and are clamped: at 12 bits, -5000 leads to 256 -
// 4277, hence 0.
INSTANTIATE_TEST_SUITE_P(
    Values, LumaBack,
    ::testing::Values(
        // 2048 * 219 / 4096 = 109.5 and 8 * 219 / 16 = 109.5: ties go toward +infinity, on either side of 0.
        BackCase{8, 2048, 126}, BackCase{16, 8, 4096 + 110}, BackCase{16, -8, 4096 - 109},
        BackCase{8, 0, 16}, BackCase{8, 4096, 235}, BackCase{10, 4096, 940},
        BackCase{8, -32768, 0}, BackCase{8, 32767, 255}, BackCase{10, 32767, 1023}, BackCase{12, -5000, 0},
        BackCase{16, 32767, 65535}));

// At 16 bits several samples share one y; the way back lands within half a forward step.
TEST(LumaSixteenBits, ComesBackWithinHalfAStep) {
  for (uint32_t sample = 16 * 256; sample <= 235 * 256; ++sample) {
    const int32_t back = yc_to_luma(luma_to_yc(sample, 16), 16);
    // One y covers 219 * 256 / 4096 = 13.69 samples. Half of that is 6.84, and rounding back to a
    // whole sample makes the bound 7.
    ASSERT_LE(std::abs(back - static_cast<int32_t>(sample)), 7) << "sample " << sample;
  }
  // (30000 - 4096) * 16 / 219 = 1892.5 and the next sample gives 1892.6; both round to 1893.
  EXPECT_EQ(luma_to_yc(30000, 16), luma_to_yc(30001, 16));
}

TEST(Chroma, MapsTheVideoRangeOntoPlusMinus2048) {
  EXPECT_EQ(chroma_to_yc(128, 8), 0);
  EXPECT_EQ(chroma_to_yc(16, 8), -2048);
  EXPECT_EQ(chroma_to_yc(240, 8), 2048);
  EXPECT_EQ(chroma_to_yc(512, 10), 0);
  EXPECT_EQ(chroma_to_yc(240 * 256, 16), 2048);
  // -128 * 4096 / 224 = -2340.6, which rounds away from zero here because -2341 is nearest.
  EXPECT_EQ(chroma_to_yc(0, 8), -2341);
  EXPECT_EQ(chroma_to_yc(255, 8), 2322);
}

TEST(SampleTables, HoldTheMapsForEveryStoredValue) {
  for (int32_t depth : {8, 10, 16}) {
    const tool::SampleTables tables(depth);
    // Goes past the depth's own range, since any 16-bit value may be looked up: at 10 bits, luma
    // 65535 gives 4484, as 1023 does.
    for (uint32_t sample = 0; sample < 65536; ++sample) {
      ASSERT_EQ(tables.luma(sample), luma_to_yc(sample, depth)) << "depth " << depth << ", sample " << sample;
      ASSERT_EQ(tables.chroma(sample), chroma_to_yc(sample, depth)) << "depth " << depth << ", sample " << sample;
    }
  }
}

}  // namespace
