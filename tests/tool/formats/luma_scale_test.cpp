/*
 * Checks the integer maps between stored video samples and the host's y and chroma values, where
 * the nominal range spans 0..4096 for luma and -2048..2048 for chroma. Fixed cases pin the forward
 * map, its rounding and its clamps, then those of the way back. Sweeps over whole depths then show
 * where the pair is lossless and how far 16-bit samples may drift. The last test compares the
 * lookup tables with the functions value by value, so it relies on the earlier tests for the
 * functions themselves.
 */
#include "tool/formats/luma_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace {

using tool::chroma_to_yc;
using tool::luma_to_yc;
using tool::SampleRange;
using tool::yc_to_luma;

const char* name_of(SampleRange range) { return range == SampleRange::full ? "full" : "video"; }

struct Depth {
  int32_t bits;
  SampleRange range;
};
// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing parameter; without it the struct would be shown as raw bytes.
void PrintTo(const Depth& c, std::ostream* os) { *os << c.bits << " bits, " << name_of(c.range) << " range"; }

class LumaRoundTrip : public ::testing::TestWithParam<Depth> {};

// Every stored sample of these depths, within the range or not, comes back as itself, and the y values
// are distinct and rising.
TEST_P(LumaRoundTrip, IsLosslessForEverySample) {
  const Depth& c = GetParam();
  // One below the lowest int16_t, so the first sample passes the rising check whatever its y is.
  int32_t previous = -32769;
  // Lossless depths end at 12 bits: a video-range step there is 4096 / (219 * 16) = 1.17 y and a
  // full-range step 4096 / 4095, both above 1, so no two samples can share a y.
  for (uint32_t sample = 0; sample < (1u << c.bits); ++sample) {
    const int16_t y = luma_to_yc(sample, c.bits, c.range);
    ASSERT_EQ(yc_to_luma(y, c.bits, c.range), sample) << "y " << y;
    ASSERT_GT(y, previous) << "sample " << sample;
    previous = y;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, LumaRoundTrip,
                         ::testing::Values(Depth{8, SampleRange::video}, Depth{10, SampleRange::video},
                                           Depth{12, SampleRange::video}, Depth{8, SampleRange::full},
                                           Depth{10, SampleRange::full}, Depth{12, SampleRange::full}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs each name once, so depth and range are joined as in "8_video".
                           return std::to_string(info.param.bits) + "_" + name_of(info.param.range);
                         });

struct ForwardCase {
  int32_t depth;
  uint32_t sample;
  int16_t y;
  // Defaults to video so that most rows can leave the range out; full-range rows must name it.
  SampleRange range = SampleRange::video;
};
void PrintTo(const ForwardCase& c, std::ostream* os) {
  *os << c.depth << "-bit " << name_of(c.range) << "-range sample " << c.sample;
}

class LumaForward : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(LumaForward, MapsTheRangeOntoTheHostScale) {
  const ForwardCase& c = GetParam();
  EXPECT_EQ(luma_to_yc(c.sample, c.depth, c.range), c.y);
}

// Video range maps 219 steps of 2^(B-8) onto 4096. At 8 bits, sample 17 gives 1 * 4096 / 219 =
// 18.7, so 19, and sample 0 gives -16 * 4096 / 219 = -299.25, so -299. Samples outside the nominal
// range therefore keep going past 0 and 4096 instead of being clamped to them.
INSTANTIATE_TEST_SUITE_P(
    Samples, LumaForward,
    ::testing::Values(ForwardCase{8, 16, 0}, ForwardCase{8, 235, 4096}, ForwardCase{8, 0, -299},
                      ForwardCase{8, 255, 4470}, ForwardCase{8, 17, 19}, ForwardCase{10, 64, 0},
                      ForwardCase{10, 940, 4096}, ForwardCase{12, 256, 0}, ForwardCase{12, 3760, 4096},
                      ForwardCase{16, 4096, 0}, ForwardCase{16, 60160, 4096}, ForwardCase{16, 65535, 4489},
                      ForwardCase{16, 0, -299},
                      // Stored values beyond the depth are seen as its largest sample.
                      ForwardCase{10, 1023, 4484}, ForwardCase{10, 65535, 4484},
                      // Full range: 0..2^B-1 onto 0..4096 (255 * 16 = 4080, so one 8-bit step is 16 or 17).
                      ForwardCase{8, 0, 0, SampleRange::full}, ForwardCase{8, 255, 4096, SampleRange::full},
                      ForwardCase{8, 1, 16, SampleRange::full}, ForwardCase{8, 128, 2056, SampleRange::full},
                      ForwardCase{10, 1023, 4096, SampleRange::full}, ForwardCase{10, 512, 2050, SampleRange::full},
                      ForwardCase{12, 4095, 4096, SampleRange::full}, ForwardCase{12, 1, 1, SampleRange::full},
                      ForwardCase{16, 65535, 4096, SampleRange::full}, ForwardCase{16, 16, 1, SampleRange::full},
                      ForwardCase{10, 65535, 4096, SampleRange::full}));

struct BackCase {
  int32_t depth;
  int16_t y;
  uint32_t sample;
  SampleRange range = SampleRange::video;
};
void PrintTo(const BackCase& c, std::ostream* os) {
  *os << c.depth << "-bit " << name_of(c.range) << "-range y " << c.y;
}

class LumaBack : public ::testing::TestWithParam<BackCase> {};

TEST_P(LumaBack, RoundsHalvesUpAndClamps) {
  const BackCase& c = GetParam();
  EXPECT_EQ(yc_to_luma(c.y, c.depth, c.range), c.sample);
}

// The offset for black is added after scaling: at 8 bits y 2048 gives 16 + 109.5 = 125.5, stored
// as 126. Video range clamps only at the ends of the depth, so 32767 becomes 255 and not 235.
INSTANTIATE_TEST_SUITE_P(
    Values, LumaBack,
    ::testing::Values(
        // 2048 * 219 / 4096 = 109.5 and 8 * 219 / 16 = 109.5: ties go toward +infinity, on either side of 0.
        BackCase{8, 2048, 126}, BackCase{16, 8, 4096 + 110}, BackCase{16, -8, 4096 - 109}, BackCase{8, 0, 16},
        BackCase{8, 4096, 235}, BackCase{10, 4096, 940}, BackCase{8, -32768, 0}, BackCase{8, 32767, 255},
        BackCase{10, 32767, 1023}, BackCase{12, -5000, 0}, BackCase{16, 32767, 65535},
        // 2048 * 255 / 4096 = 127.5: up. Beyond 0..4096 the full range clamps at once.
        BackCase{8, 2048, 128, SampleRange::full}, BackCase{8, 4096, 255, SampleRange::full},
        BackCase{8, 4104, 255, SampleRange::full}, BackCase{8, -8, 0, SampleRange::full},
        BackCase{8, -9, 0, SampleRange::full}, BackCase{10, 2048, 512, SampleRange::full},
        BackCase{16, 32767, 65535, SampleRange::full}, BackCase{16, 1, 16, SampleRange::full}));

// At 16 bits several samples share one y; the way back lands within half a forward step (219 * 256 /
// 4096 = 13.7 samples a step in video range, 65535 / 4096 = 16.0 in full range).
TEST(LumaSixteenBits, ComesBackWithinHalfAStep) {
  for (uint32_t sample = 16 * 256; sample <= 235 * 256; ++sample) {
    const int32_t back = yc_to_luma(luma_to_yc(sample, 16), 16);
    // Half a step is 6.84 and rounding to a whole sample adds at most 0.5, which allows 7 as the
    // largest whole difference. The cast keeps the subtraction signed; an unsigned one would wrap
    // when the result lands below the sample.
    ASSERT_LE(std::abs(back - static_cast<int32_t>(sample)), 7) << "sample " << sample;
  }
  // Full range has no samples outside its scale, so the sweep takes all of them. Half a step is
  // just under 8 here, hence the wider bound.
  for (uint32_t sample = 0; sample <= 65535; ++sample) {
    const int32_t back = yc_to_luma(luma_to_yc(sample, 16, SampleRange::full), 16, SampleRange::full);
    ASSERT_LE(std::abs(back - static_cast<int32_t>(sample)), 8) << "full-range sample " << sample;
  }
  // Shows that the loss is real: in video range the two give 1892.5 and 1892.6, both 1893, and in
  // full range both give 1875.
  EXPECT_EQ(luma_to_yc(30000, 16), luma_to_yc(30001, 16));
  EXPECT_EQ(luma_to_yc(30000, 16, SampleRange::full), luma_to_yc(30001, 16, SampleRange::full));
}

TEST(Chroma, MapsTheVideoRangeOntoPlusMinus2048) {
  EXPECT_EQ(chroma_to_yc(128, 8), 0);
  EXPECT_EQ(chroma_to_yc(16, 8), -2048);
  EXPECT_EQ(chroma_to_yc(240, 8), 2048);
  EXPECT_EQ(chroma_to_yc(512, 10), 0);
  EXPECT_EQ(chroma_to_yc(240 * 256, 16), 2048);
  // Chroma has 224 steps for 4096, so 0 gives -128 * 4096 / 224 = -2340.6 and 255 gives 127 * 4096
  // / 224 = 2322.3. Neither is clamped to the nominal 2048.
  EXPECT_EQ(chroma_to_yc(0, 8), -2341);
  EXPECT_EQ(chroma_to_yc(255, 8), 2322);
}

// Full range: the luma's scale around the middle sample, 2^(B-1).
TEST(Chroma, MapsTheFullRangeOnTheLumasScale) {
  EXPECT_EQ(chroma_to_yc(128, 8, SampleRange::full), 0);
  // The middle sample has 128 samples below it and 127 above, so the ends are not symmetric: -128
  // * 4096 / 255 = -2056.03 against 127 * 4096 / 255 = 2039.97.
  EXPECT_EQ(chroma_to_yc(0, 8, SampleRange::full), -2056);
  EXPECT_EQ(chroma_to_yc(255, 8, SampleRange::full), 2040);
  EXPECT_EQ(chroma_to_yc(512, 10, SampleRange::full), 0);
  EXPECT_EQ(chroma_to_yc(1023, 10, SampleRange::full), 2046);
  EXPECT_EQ(chroma_to_yc(65535, 16, SampleRange::full), 2048);
}

TEST(SampleTables, HoldTheMapsForEveryStoredValue) {
  for (const SampleRange range : {SampleRange::video, SampleRange::full}) {
    for (int32_t depth : {8, 10, 16}) {
      const tool::SampleTables tables(depth, range);
      // The sweep covers all 16-bit values even at 8 and 10 bits, so the tables must also clamp
      // stored values beyond the depth as the functions do.
      for (uint32_t sample = 0; sample < 65536; ++sample) {
        ASSERT_EQ(tables.luma(sample), luma_to_yc(sample, depth, range)) << depth << " bits, sample " << sample;
        ASSERT_EQ(tables.chroma(sample), chroma_to_yc(sample, depth, range)) << depth << " bits, sample " << sample;
      }
      // The counter is wider than int16_t because that type cannot hold 32768, the value that ends
      // the loop.
      for (int32_t y = -32768; y < 32768; ++y) {
        ASSERT_EQ(tables.sample(static_cast<int16_t>(y)), yc_to_luma(static_cast<int16_t>(y), depth, range))
            << depth << " bits, y " << y;
      }
    }
  }
}

}  // namespace
