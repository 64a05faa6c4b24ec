// The still-area stage on planes made here: a pattern that flips each frame over a still picture is
// cancelled exactly, and nothing else is touched: moving areas, still pictures with grain or without,
// a flash of one frame, a pattern too faint to be worth it, the padding beyond the width.
#include "tool/still/still_areas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// 8-bit video has 4096 / 219 units of the editor's scale a level.
int32_t levels(double l) { return static_cast<int32_t>(l * 4096 / 219); }

struct Frames {
  int32_t w, h, pitch;
  std::vector<int16_t> prev, current, next, filtered;

  Frames(int32_t width, int32_t height, int32_t row_pitch)
      : w(width),
        h(height),
        pitch(row_pitch),
        prev(static_cast<size_t>(row_pitch) * height),
        current(prev.size()),
        next(prev.size()),
        filtered(prev.size()) {}

  size_t at(int32_t r, int32_t c) const { return static_cast<size_t>(r) * pitch + c; }
  tool::StillPlanes planes() {
    return tool::StillPlanes{current.data(), prev.data(), next.data(), filtered.data(), nullptr, pitch, w, h};
  }
};

// A picture with detail (a ramp and a grid of edges), on the editor's scale.
int16_t picture(int32_t r, int32_t c) {
  return static_cast<int16_t>(1200 + 3 * c + 2 * r + ((r / 5 + c / 7) % 2) * 400);
}

// The dots: a pattern of 4 columns and 4 rows that changes sign from frame to frame.
int32_t dots(int32_t r, int32_t c, int32_t amplitude, int32_t frame) {
  static const int32_t SHAPE[4] = {1, 1, -1, -1};
  const int32_t sign = frame % 2 == 0 ? 1 : -1;
  return sign * amplitude * SHAPE[(c + r) % 4];
}

// Frames 0, 1 and 2 of a still picture with flipping dots; the filter's result stands for anything.
Frames still_with_dots(int32_t w, int32_t h, int32_t pitch, int32_t amplitude) {
  Frames f(w, h, pitch);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      const size_t i = f.at(r, c);
      f.prev[i] = static_cast<int16_t>(picture(r, c) + dots(r, c, amplitude, 0));
      f.current[i] = static_cast<int16_t>(picture(r, c) + dots(r, c, amplitude, 1));
      f.next[i] = static_cast<int16_t>(picture(r, c) + dots(r, c, amplitude, 2));
      f.filtered[i] = static_cast<int16_t>(f.current[i] + 7);
    }
  }
  return f;
}

TEST(StillAreas, CancelAPatternThatFlipsOverAStillPicture) {
  struct Case {
    int32_t w, h;
    double dot_levels;
  };
  for (const Case& c : {Case{720, 480, 2}, Case{64, 48, 0.8}, Case{37, 21, 6}, Case{9, 9, 30}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + ", dots of " + std::to_string(c.dot_levels));
    Frames f = still_with_dots(c.w, c.h, c.w, levels(c.dot_levels));
    EXPECT_EQ(tool::settle_still_areas(f.planes()), int64_t{c.w} * c.h);
    for (int32_t r = 0; r < c.h; ++r) {
      for (int32_t col = 0; col < c.w; ++col) ASSERT_EQ(f.filtered[f.at(r, col)], picture(r, col)) << r << "," << col;
    }
  }
}

TEST(StillAreas, LeaveWhatMovesToTheFilter) {
  // The left half pans 3 columns a frame; the right half holds still, with dots.
  Frames f = still_with_dots(128, 64, 128, levels(3));
  for (int32_t r = 0; r < f.h; ++r) {
    for (int32_t c = 0; c < 64; ++c) {
      const size_t i = f.at(r, c);
      f.prev[i] = picture(r, c + 6);
      f.current[i] = picture(r, c + 3);
      f.next[i] = picture(r, c);
      f.filtered[i] = static_cast<int16_t>(f.current[i] + 7);
    }
  }
  const std::vector<int16_t> before = f.filtered;
  tool::settle_still_areas(f.planes());
  for (int32_t r = 0; r < f.h; ++r) {
    // Blocks of 8 away from the edge between the two.
    for (int32_t c = 0; c < 56; ++c) ASSERT_EQ(f.filtered[f.at(r, c)], before[f.at(r, c)]) << r << "," << c;
    for (int32_t c = 72; c < 128; ++c) ASSERT_EQ(f.filtered[f.at(r, c)], picture(r, c)) << r << "," << c;
  }
}

// Planes in which the stage must find nothing to do.
void expect_untouched(Frames& f) {
  const std::vector<int16_t> before = f.filtered;
  EXPECT_EQ(tool::settle_still_areas(f.planes()), 0);
  EXPECT_EQ(f.filtered, before);
}

TEST(StillAreas, LeaveCleanStillPicturesAlone) {
  // Held exactly, and with grain of 0.5 to 16 levels rms, each frame its own.
  for (double grain : {0.0, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0}) {
    SCOPED_TRACE("grain " + std::to_string(grain));
    std::mt19937 random(7u);
    std::normal_distribution<double> noise(0, grain > 0 ? levels(grain) : 1);
    Frames f(720, 480, 720);
    for (int32_t r = 0; r < f.h; ++r) {
      for (int32_t c = 0; c < f.w; ++c) {
        const size_t i = f.at(r, c);
        auto grainy = [&] {
          return static_cast<int16_t>(picture(r, c) + (grain > 0 ? std::lround(noise(random)) : 0));
        };
        f.prev[i] = grainy();
        f.current[i] = grainy();
        f.next[i] = grainy();
        f.filtered[i] = static_cast<int16_t>(f.current[i] + 7);
      }
    }
    expect_untouched(f);
  }
}

TEST(StillAreas, LeaveAFlashOfOneFrameAlone) {
  Frames f = still_with_dots(64, 64, 64, 0);
  for (int16_t& y : f.current) y = static_cast<int16_t>(y + levels(10));
  expect_untouched(f);
}

TEST(StillAreas, LeaveAPatternTooFaintToGainFrom) {
  Frames f = still_with_dots(64, 64, 64, levels(0.2));
  expect_untouched(f);
}

TEST(StillAreas, LeaveTheEndsOfAClipAlone) {
  // At either end one neighbour stands in for both: a difference from it may be motion.
  Frames f = still_with_dots(64, 64, 64, levels(3));
  const std::vector<int16_t> before = f.filtered;
  tool::StillPlanes planes = f.planes();
  planes.next = planes.prev;
  EXPECT_EQ(tool::settle_still_areas(planes), 0);
  EXPECT_EQ(f.filtered, before);
}

TEST(StillAreas, LeaveWhatIsInTheOneFrameAlone) {
  // A textured thing in the current frame only, over a background that holds still: a step of a
  // walker, not a pattern.
  Frames f = still_with_dots(64, 64, 64, 0);
  for (int32_t r = 16; r < 48; ++r) {
    for (int32_t c = 16; c < 48; ++c) f.current[f.at(r, c)] = static_cast<int16_t>(2500 + ((r + c) % 9) * 30);
  }
  expect_untouched(f);
}

TEST(StillAreas, NeitherReadNorWriteBeyondTheWidth) {
  Frames f = still_with_dots(40, 24, 48, levels(3));
  // Padding that would spoil every window if it were read, and must stay as it is.
  for (int32_t r = 0; r < f.h; ++r) {
    for (int32_t c = f.w; c < f.pitch; ++c) {
      f.prev[f.at(r, c)] = 4000;
      f.current[f.at(r, c)] = -4000;
      f.next[f.at(r, c)] = 0;
      f.filtered[f.at(r, c)] = 123;
    }
  }
  EXPECT_EQ(tool::settle_still_areas(f.planes()), 40 * 24);
  for (int32_t r = 0; r < f.h; ++r) {
    for (int32_t c = 0; c < f.w; ++c) ASSERT_EQ(f.filtered[f.at(r, c)], picture(r, c));
    for (int32_t c = f.w; c < f.pitch; ++c) ASSERT_EQ(f.filtered[f.at(r, c)], 123);
  }
}

TEST(StillAreas, TakeEmptyFramesAndTheWidestOnes) {
  Frames empty(16, 0, 16);
  EXPECT_EQ(tool::settle_still_areas(empty.planes()), 0);
  Frames wide = still_with_dots(720, 8, 720, levels(3));
  EXPECT_EQ(tool::settle_still_areas(wide.planes()), 720 * 8);
}

}  // namespace
