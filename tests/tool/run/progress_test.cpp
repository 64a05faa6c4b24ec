/*
 * Checks the progress, summary and position texts character by character, and the choice of how
 * progress is displayed. Frame counts and elapsed seconds are passed in as plain numbers, so the
 * expected strings do not depend on how fast the machine runs. The progress and summary cases are
 * tables whose rows each become a test of their own, while the display and position checks are
 * direct calls. No state is shared, so the tests can run in any order.
 */
#include "tool/run/progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using tool::ProgressDisplay;

struct Shown {
  const char* name;
  int64_t frames;
  // With nullopt the share, the total and the time left all drop out of the text; an estimate of 0
  // still prints "[0.0%] 0/0".
  std::optional<int64_t> expected;
  double seconds;
  std::string text;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Shown; a
// failing case is then printed by its name.
void PrintTo(const Shown& c, std::ostream* os) { *os << c.name; }

class ProgressTexts : public ::testing::TestWithParam<Shown> {};

TEST_P(ProgressTexts, ShowWhatIsKnown) {
  const Shown& c = GetParam();
  EXPECT_EQ(tool::progress_text(c.frames, c.expected, c.seconds), c.text);
}

// The time left is the remaining frames over the speed: 10 frames in 5 s is 2 fps, and 199990 / 2
// = 99995 s gives 27:46:35. Row names become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressTexts,
    ::testing::Values(Shown{"pipe", 74, std::nullopt, 0.8333, "74 frames, 88.8 fps"},
                      Shown{"file", 74, 300, 0.8333, "[24.6%] 74/300 frames, 88.8 fps, eta 0:00:03"},
                      // The share is cut down to tenths, so 100% means done.
                      Shown{"nearly_done", 2999, 3000, 10.0, "[99.9%] 2999/3000 frames, 299.9 fps, eta 0:00:00"},
                      Shown{"done", 300, 300, 3.0, "[100.0%] 300/300 frames, 100.0 fps, eta 0:00:00"},
                      Shown{"hours_left", 10, 200000, 5.0, "[0.0%] 10/200000 frames, 2.0 fps, eta 27:46:35"},
                      // More frames than estimated (a file that grows): the total follows, the share stops at 100%.
                      Shown{"beyond_the_estimate", 310, 300, 3.1, "[100.0%] 310/310 frames, 100.0 fps, eta 0:00:00"},
                      Shown{"empty_estimate", 0, 0, 1.0, "[0.0%] 0/0 frames, 0.0 fps"},
                      // No time or no frames yet: no speed to reckon with, so no time left.
                      Shown{"no_time", 5, 300, 0.0, "[1.6%] 5/300 frames, 0.0 fps"},
                      Shown{"no_frames", 0, 300, 2.0, "[0.0%] 0/300 frames, 0.0 fps"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Summary {
  const char* name;
  int64_t frames;
  double seconds;
  int64_t replaced;
  // Samples of one frame, not of the run: 2500000 / (300 * 345600) gives the 2.41% of "typical".
  int64_t luma_samples;
  std::string text;
};
void PrintTo(const Summary& c, std::ostream* os) { *os << c.name; }

class SummaryTexts : public ::testing::TestWithParam<Summary> {};

TEST_P(SummaryTexts, SumUpTheRun) {
  const Summary& c = GetParam();
  EXPECT_EQ(tool::summary_text(c.frames, c.seconds, c.replaced, c.luma_samples), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, SummaryTexts,
                         ::testing::Values(Summary{"typical", 300, 3.38, 2500000, 720 * 480,
                                                   "300 frames in 0:00:03.4, 88.8 fps, 2.41% of luma samples replaced"},
                                           Summary{
                                               "long", 216000, 3725.0, 0, 720 * 480,
                                               "216000 frames in 1:02:05.0, 58.0 fps, 0.00% of luma samples replaced"},
                                           Summary{"every_sample", 2, 0.5, 2 * 64, 64,
                                                   "2 frames in 0:00:00.5, 4.0 fps, 100.00% of luma samples replaced"},
                                           Summary{"nothing", 0, 0.0, 0, 720 * 480,
                                                   "0 frames in 0:00:00.0, 0.0 fps, 0.00% of luma samples replaced"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressDisplays, FollowQuietTheTerminalAndTheOption) {
  // The arguments are quiet, the option and whether there is a terminal. Quiet overrides the other
  // two, and the option matters only without a terminal, where it turns off into lines.
  EXPECT_EQ(tool::choose_progress_display(false, false, true), ProgressDisplay::terminal);
  EXPECT_EQ(tool::choose_progress_display(false, true, true), ProgressDisplay::terminal);
  EXPECT_EQ(tool::choose_progress_display(false, false, false), ProgressDisplay::off);
  EXPECT_EQ(tool::choose_progress_display(false, true, false), ProgressDisplay::lines);
  EXPECT_EQ(tool::choose_progress_display(true, true, true), ProgressDisplay::off);
  EXPECT_EQ(tool::choose_progress_display(true, true, false), ProgressDisplay::off);
}

// The position as a time at the video's rate, and the speed against real time.
TEST(PositionTexts, ShowTheTimeReachedAndTheSpeed) {
  EXPECT_EQ(tool::position_text(0, 25.0, 0.0), "at 0:00:00.0");
  EXPECT_EQ(tool::position_text(75, 25.0, 1.5), "at 0:00:03.0, 2.0x realtime");
  // 108000 * 1001 / 30000 = 3603.6 s of video, reached in 7200 s, hence half of real time.
  EXPECT_EQ(tool::position_text(108000, 30000.0 / 1001, 7200.0), "at 1:00:03.6, 0.5x realtime");
}

}  // namespace
