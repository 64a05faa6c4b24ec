#include "tool/formats/frame_fit.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Fit {
  int64_t width;
  int64_t height;
  std::string filter;
};
void PrintTo(const Fit& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class FitFilters : public ::testing::TestWithParam<Fit> {};

TEST_P(FitFilters, BringTheFrameWithinTheLimits) {
  const Fit& c = GetParam();
  EXPECT_EQ(tool::ffmpeg_fit_filter(c.width, c.height), c.filter);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FitFilters,
    ::testing::Values(
        // Near the limits a crop, from an even row: a 486-row NTSC capture loses 4 rows on top, 2 below.
        Fit{720, 486, "crop=720:480:0:4"}, Fit{720, 528, "crop=720:480:0:24"}, Fit{720, 576, "crop=720:480:0:48"},
        Fit{768, 576, "crop=720:480:24:48"}, Fit{721, 480, "crop=720:480:0:0"}, Fit{720, 481, "crop=720:480:0:0"},
        Fit{720, 483, "crop=720:480:0:2"}, Fit{900, 600, "crop=720:480:90:60"}, Fit{704, 500, "crop=704:480:0:10"},
        // Further away a scale to the largest even size of the same shape.
        Fit{1920, 1080, "scale=720:406"}, Fit{1280, 720, "scale=720:406"}, Fit{1440, 1080, "scale=640:480"},
        Fit{901, 480, "scale=720:384"}, Fit{720, 601, "scale=576:480"}, Fit{65536, 1, "scale=720:2"},
        // Nothing to do, or nothing sensible.
        Fit{720, 480, ""}, Fit{1, 1, ""}, Fit{65537, 480, ""}, Fit{4294967297, 8, ""}, Fit{0, 600, ""}));

TEST(FitAdvice, NamesTheFfmpegOption) {
  EXPECT_EQ(tool::fit_advice(720, 486), " (crop it first: ffmpeg -vf crop=720:480:0:4)");
  EXPECT_EQ(tool::fit_advice(1920, 1080), " (scale it first: ffmpeg -vf scale=720:406)");
  EXPECT_EQ(tool::fit_advice(720, 480), "");
}

}  // namespace
