// --still of the built program, from the outside: a YUV4MPEG2 clip made here (a still picture with
// dots that flip from frame to frame, and a part that pans), the bytes written read back here.
// Shares no header with the program's code.
#include <gtest/gtest.h>

#include <string>

#include "shell_fixture.h"

namespace {

using tool_test::Result;

constexpr int W = 96;
constexpr int H = 64;
constexpr int FRAMES = 6;
constexpr int FRAME_BYTES = W * H * 3 / 2;
// Columns from here on hold still (whole blocks of 8 away from the part that pans).
constexpr int STILL_FROM = 48;

int picture(int r, int c) { return 60 + (r * 3 + c * 5) % 100; }

// Dots of 6 levels in a pattern of 4 columns, one row on, their sign turned every frame.
int dots(int r, int c, int frame) {
  const int shape = (c + r) % 4 < 2 ? 6 : -6;
  return frame % 2 == 0 ? shape : -shape;
}

std::string clip() {
  std::string bytes =
      "YUV4MPEG2 W" + std::to_string(W) + " H" + std::to_string(H) + " F30000:1001 It A10:11 C420jpeg\n";
  for (int f = 0; f < FRAMES; ++f) {
    bytes += "FRAME\n";
    for (int r = 0; r < H; ++r) {
      for (int c = 0; c < W; ++c) {
        const int x = c < W / 3 ? c + 2 * f : c;  // the left third pans
        bytes += static_cast<char>(picture(r, x) + dots(r, x, f));
      }
    }
    for (int i = 0; i < W * H / 2; ++i) bytes += static_cast<char>(100 + i % 50);
  }
  return bytes;
}

// The luma sample (r, c) of frame f of a stream written in the clip's format.
int luma(const std::string& stream, int f, int r, int c) {
  const size_t start = stream.find('\n') + 1 + static_cast<size_t>(f) * (6 + FRAME_BYTES) + 6;
  return static_cast<unsigned char>(stream.at(start + static_cast<size_t>(r) * W + c));
}

class StillEndToEnd : public tool_test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    write_file("in.y4m", clip());
  }
  // The output of a run with these options, on one thread or several.
  std::string output(const std::string& options) {
    const Result r = shell(std::string(VELTRANE_TOOL) + " --quiet -y " + options + " in.y4m out.y4m");
    EXPECT_EQ(r.status, 0) << options << ": " << r.err;
    return read_file("out.y4m");
  }
};

TEST_F(StillEndToEnd, OnCancelsTheDotsWhereThePictureHoldsStillInEitherRun) {
  const std::string one_thread = output("--still on --threads 1");
  ASSERT_EQ(one_thread.size(), clip().size());
  // Not at the ends of the clip, where the one neighbour cannot tell motion from the dots.
  for (int f = 1; f + 1 < FRAMES; ++f) {
    for (int r = 0; r < H; ++r) {
      for (int c = STILL_FROM; c < W; ++c) {
        ASSERT_EQ(luma(one_thread, f, r, c), picture(r, c)) << "frame " << f << ", row " << r << ", column " << c;
      }
    }
  }
  EXPECT_TRUE(output("--still on --threads 3") == one_thread);
  // With --max-change auto, where it is on by itself.
  EXPECT_TRUE(output("--max-change auto --threads 1") == output("--max-change auto --threads 4"));
}

TEST_F(StillEndToEnd, ACapLeavesWhatTheStageSettled) {
  // --max-change 0 gives the input back but for the still area's mean, which is no move of the filter's.
  const std::string capped = output("--still on --max-change 0 --threads 1");
  const std::string input = clip();
  ASSERT_EQ(capped.size(), input.size());
  for (int f = 0; f < FRAMES; ++f) {
    for (int r = 0; r < H; ++r) {
      for (int c = 0; c < W; ++c) {
        const bool settled = f > 0 && f + 1 < FRAMES && c >= STILL_FROM;
        if (settled) {
          ASSERT_EQ(luma(capped, f, r, c), picture(r, c)) << "frame " << f << ", row " << r << ", column " << c;
        } else if (c < W / 3 || f == 0 || f + 1 == FRAMES) {
          ASSERT_EQ(luma(capped, f, r, c), luma(input, f, r, c)) << "frame " << f << ", row " << r << ", column " << c;
        }
      }
    }
  }
  EXPECT_TRUE(output("--still on --max-change 0 --threads 3") == capped);
}

TEST_F(StillEndToEnd, OffAndTheFixedSettingsWriteThePluginsOutput) {
  const std::string plain = output("--plugin-output --threads 1");
  EXPECT_TRUE(output("--plugin-output --still off --threads 1") == plain);
  // The plug-in's output is the plug-in's alone, whatever --still says.
  EXPECT_TRUE(output("--plugin-output --still on --threads 2") == plain);
  EXPECT_TRUE(output("--max-change 255 --still off --threads 2") == plain);
  EXPECT_FALSE(output("--max-change 255 --still on --threads 1") == plain);
  EXPECT_TRUE(output("--still off --max-change 3") == output("--still auto --max-change 3"));
}

}  // namespace
