// The dot meter on frames made here: a picture (still, or partly moving), the dot pattern of NTSC
// composite video at a known amplitude (227.5 cycles per 858 samples across, a quarter cycle back
// each row, half a cycle each frame) and noise, rounded to samples of 8 or 10 bits or to the editor's y.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tool/measure/dot_meter.h"

namespace {

constexpr int W = 256;
constexpr int H = 240;
constexpr double PI = 3.14159265358979323846;

enum class Motion {
  still,     // the whole picture holds
  part,      // a textured band across the middle moves 3 samples a frame
  pan,       // the whole picture moves 2 samples a frame
  slow_pan,  // the whole picture moves a quarter sample a frame
  flicker,   // still, with the brightness changing from frame to frame
};

struct Clip {
  double dots = 0;  // amplitude in levels
  Motion motion = Motion::still;
  double noise = 0;           // standard deviation in levels
  bool held = false;          // every picture shown twice
  std::vector<int> repeated;  // frames that repeat the one before
  int period = 0;             // the dots' period across in samples; 0 for the subcarrier's
  int dotted_rows = H;        // the dots lie on the rows above this one
  int bit_depth = 8;          // 0: luma on the editor's y scale
  int frames = 8;
};

// A picture with flat areas, gradients, edges and fine texture (in levels of 8-bit video), seen `shift`
// samples along.
double picture(double x, double y, double shift) {
  const double u = x + shift;
  double v = 110 + 40 * std::sin(u / 37.0) * std::cos(y / 23.0) + 0.1 * y;
  if (static_cast<int>(std::floor(u / 45)) % 2 == 0 && y > 60) v += 30;  // edges
  v += 8 * std::sin(u * 0.9 + y * 0.4);                                  // fine texture
  return v;
}

// The parts of a frame that repeat, worked out once: the picture where it holds still and the dot
// pattern of even and odd frames (its phase repeats every four rows).
struct Tables {
  std::vector<double> still_picture = std::vector<double>(W * H);
  std::vector<double> dots = std::vector<double>(2 * 4 * W);
  Tables() {
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) still_picture[y * W + x] = picture(x, y, 0);
    }
    for (int odd = 0; odd < 2; ++odd) {
      for (int row = 0; row < 4; ++row) {
        for (int x = 0; x < W; ++x) {
          dots[(odd * 4 + row) * W + x] = std::cos(2 * PI * (227.5 / 858.0 * x - 0.25 * row + 0.5 * odd) + 0.3);
        }
      }
    }
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

double level_at(const Clip& clip, int f, int x, int y, std::mt19937& random) {
  int shown = clip.held ? f / 2 : f;
  for (int r : clip.repeated) shown -= r <= f ? 1 : 0;
  double shift = 0;
  double gain = 1;
  switch (clip.motion) {
    case Motion::still:
      break;
    case Motion::part:
      shift = (y > H / 3 && y < 2 * H / 3) ? 3.0 * shown : 0;
      break;
    case Motion::pan:
      shift = 2.0 * shown;
      break;
    case Motion::slow_pan:
      shift = 0.25 * shown;
      break;
    case Motion::flicker:
      gain = 1 + 0.03 * ((shown * 7) % 5 - 2);
      break;
  }
  double v = (shift == 0 ? tables().still_picture[y * W + x] : picture(x, y, shift)) * gain;
  if (y < clip.dotted_rows) {
    v += clip.period == 0 ? clip.dots * tables().dots[((shown % 2) * 4 + y % 4) * W + x]
                          : clip.dots * std::cos(2 * PI * (double(x) / clip.period - 0.25 * y + 0.5 * shown));
  }
  if (clip.noise > 0) v += std::normal_distribution<double>(0, clip.noise)(random);
  return v;
}

tool::DotMeasurement measure(const Clip& clip) {
  tool::DotMeter meter(W, H);
  std::mt19937 random(7);
  const double scale = std::ldexp(1.0, std::max(clip.bit_depth, 8) - 8);
  const int top = (1 << std::max(clip.bit_depth, 8)) - 1;
  for (int f = 0; f < clip.frames; ++f) {
    std::vector<uint16_t> samples(W * H);
    std::vector<uint8_t> bytes(W * H);
    std::vector<int16_t> editor(W * H);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const double level = level_at(clip, f, x, y, random);
        editor[y * W + x] = static_cast<int16_t>(std::lround((level - 16) * 4096 / 219));
        const long s = std::lround(level * scale);
        samples[y * W + x] = static_cast<uint16_t>(std::min<long>(std::max<long>(s, 0), top));
        bytes[y * W + x] = static_cast<uint8_t>(samples[y * W + x]);
      }
    }
    if (clip.bit_depth == 0) {
      meter.add_editor_frame(editor.data(), W);
    } else if (clip.bit_depth == 8) {
      meter.add_frame(bytes.data(), W);
    } else {
      meter.add_frame(samples.data(), W, clip.bit_depth);
    }
  }
  meter.finish();
  return meter.result();
}

std::string describe(const Clip& c) {
  return "dots " + std::to_string(c.dots) + ", motion " + std::to_string(static_cast<int>(c.motion)) + ", noise " +
         std::to_string(c.noise) + ", " +
         (c.bit_depth == 0 ? std::string("editor's y") : std::to_string(c.bit_depth) + " bits") +
         (c.held ? ", held" : "");
}

// The amplitude comes back within 10% and a tenth of a level, and the cap from it.
TEST(DotMeter, RecoversTheAmplitudeOfKnownDots) {
  const double amplitudes[] = {0.75, 3, 12};
  const Motion backgrounds[] = {Motion::still, Motion::part, Motion::flicker};
  const double noises[] = {0, 1.5, 3};
  for (double a : amplitudes) {
    for (Motion m : backgrounds) {
      for (double n : noises) {
        for (int bits : {8, 10, 0}) {
          if (bits != 8 && n > 0) continue;           // the depth only changes the scale
          if (n > 2 && m != Motion::still) continue;  // heavy noise: one background is enough
          Clip clip;
          clip.dots = a;
          clip.motion = m;
          clip.noise = n;
          clip.bit_depth = bits;
          const tool::DotMeasurement r = measure(clip);
          SCOPED_TRACE(describe(clip));
          EXPECT_NEAR(r.amplitude_hundredths / 100.0, a, 0.1 * a + 0.1);
          EXPECT_TRUE(r.measurable());
          EXPECT_GE(r.cap_hundredths, 1);
          EXPECT_EQ(r.frames, clip.frames);
        }
      }
    }
  }
}

TEST(DotMeter, StillShareIsTheStillPartOfThePicture) {
  Clip still;
  still.dots = 3;
  EXPECT_GT(measure(still).still_share_basis_points, 9000);
  Clip part = still;
  part.motion = Motion::part;
  const int32_t share = measure(part).still_share_basis_points;
  EXPECT_GT(share, 4500);
  EXPECT_LT(share, 7500);
}

// Every pattern of 2 to 5 samples across that flips from frame to frame is seen, about as strongly
// as the subcarrier's; the demonstration clip's has a period of two.
TEST(DotMeter, SeesEveryPeriodTheFilterRemoves) {
  for (int period : {2, 3, 4, 5}) {
    Clip clip;
    clip.dots = 4;
    clip.period = period;
    SCOPED_TRACE(period);
    const tool::DotMeasurement r = measure(clip);
    EXPECT_GE(r.amplitude_hundredths, 0.7 * 400);
    EXPECT_LE(r.amplitude_hundredths, 1.15 * 400);
  }
}

// The clip's amplitude is that of its strongest dots, not diluted where the picture has none.
TEST(DotMeter, DotsOnPartOfThePictureReadAsStrongAsTheyAre) {
  Clip clip;
  clip.dots = 3;
  clip.dotted_rows = H * 2 / 5;
  EXPECT_NEAR(measure(clip).amplitude_hundredths / 100.0, 3, 0.3);
}

// A group with a held pair anywhere, the newest included, is passed over: only the groups of four
// frames with three changing pairs count, and they read the dots as they are.
TEST(DotMeter, GroupsWithAHeldPairArePassedOver) {
  Clip clip;
  clip.dots = 3;
  clip.frames = 20;
  clip.repeated = {5, 10, 15};
  int64_t groups = 0;
  for (int first = 0; first + 3 < clip.frames; ++first) {
    bool held = false;
    for (int r : clip.repeated) held = held || (r > first && r <= first + 3);
    groups += held ? 0 : 1;
  }
  const tool::DotMeasurement r = measure(clip);
  EXPECT_EQ(r.groups, groups);
  EXPECT_NEAR(r.amplitude_hundredths / 100.0, 3, 0.1);
}

TEST(DotMeter, FindsNoDotsWhereThereAreNone) {
  struct Case {
    const char* name;
    Clip clip;
  };
  auto clip = [](Motion m, double noise, bool held, double dots) {
    Clip c;
    c.motion = m;
    c.noise = noise;
    c.held = held;
    c.dots = dots;
    return c;
  };
  const Case cases[] = {
      {"still", clip(Motion::still, 0, false, 0)},
      {"part moving", clip(Motion::part, 0, false, 0)},
      {"pan", clip(Motion::pan, 0, false, 0)},
      {"slow pan", clip(Motion::slow_pan, 0, false, 0)},
      {"flicker", clip(Motion::flicker, 0, false, 0)},
      {"noisy still", clip(Motion::still, 2, false, 0)},
      {"noisier still", clip(Motion::still, 3, false, 0)},
      {"very noisy still", clip(Motion::still, 4, false, 0)},
      {"noisy pan", clip(Motion::pan, 2, false, 0)},
      {"held frames", clip(Motion::part, 0, true, 0)},
      // Dots that do not crawl (each picture held for two frames) cannot be told from the picture.
      {"held frames with dots", clip(Motion::still, 0, true, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tool::DotMeasurement r = measure(c.clip);
    EXPECT_EQ(r.cap_hundredths, 0);
    EXPECT_EQ(tool::cap_for_dots(r.amplitude_hundredths, r.detail_hundredths), 0);
  }
}

// Three frames are measured; fewer, frames too small for a block, and frames that never change each
// have their reason.
TEST(DotMeter, MeasuresThreeFramesAndSaysWhyNothingCouldBeMeasured) {
  Clip three;
  three.dots = 6;
  three.frames = 3;
  const tool::DotMeasurement r = measure(three);
  EXPECT_TRUE(r.measurable());
  EXPECT_EQ(r.groups, 1);
  EXPECT_NEAR(r.amplitude_hundredths / 100.0, 6, 0.7);

  Clip two = three;
  two.frames = 2;
  EXPECT_FALSE(measure(two).measurable());
  EXPECT_EQ(measure(two).unmeasured, tool::Unmeasured::too_few_frames);

  Clip same;
  same.frames = 6;
  same.repeated = {1, 2, 3, 4, 5};
  EXPECT_EQ(measure(same).unmeasured, tool::Unmeasured::all_held);

  Clip moving;
  moving.dots = 3;
  moving.motion = Motion::pan;
  EXPECT_EQ(measure(moving).unmeasured, tool::Unmeasured::nothing_still);

  for (int side : {8, 68}) {
    tool::DotMeter tiny(side, side);
    const std::vector<uint8_t> frame(side * side, 100);
    for (int f = 0; f < 6; ++f) tiny.add_frame(frame.data(), side);
    EXPECT_FALSE(tiny.result().measurable());
    EXPECT_EQ(tiny.result().unmeasured, tool::Unmeasured::frames_too_small);
    EXPECT_EQ(tiny.result().cap_hundredths, 0);
  }
}

// The figures as printed: two places of hundredths.
TEST(DotMeter, HundredthsKeepTheirLeadingZero) {
  EXPECT_EQ(tool::hundredths_text(301), "3.01");
  EXPECT_EQ(tool::hundredths_text(10000), "100.00");
  EXPECT_EQ(tool::hundredths_text(7), "0.07");
  EXPECT_EQ(tool::hundredths_text(0), "0.00");
}

// The cap follows the steady detail under the dots: well past them where the picture is flat, a
// little above them where a level of detail or more lies there.
TEST(DotMeter, CapFollowsTheSteadyDetail) {
  EXPECT_EQ(tool::cap_for_dots(29, 0), 0);
  EXPECT_EQ(tool::cap_for_dots(400, 1000), 480);
  EXPECT_EQ(tool::cap_for_dots(400, 100), 480);
  EXPECT_GT(tool::cap_for_dots(400, 50), tool::cap_for_dots(400, 100));
  EXPECT_GT(tool::cap_for_dots(400, 0), tool::cap_for_dots(400, 50));
}

TEST(DotMeter, HeldFramesArePassedOver) {
  Clip held;
  held.dots = 6;
  held.held = true;
  EXPECT_EQ(measure(held).groups, 0);
}

}  // namespace
