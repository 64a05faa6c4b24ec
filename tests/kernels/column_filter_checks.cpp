// Whole frames through column_filter under each vector variant against VARIANT_FPU, and under every
// variant the column filter on 16-bit luma planes against the column filter on the editor's images of
// the same luma, bit for bit. The transforms
// differ only by rounding, so a candidate that lies within rounding of a whole number (as every
// candidate does where nothing was suppressed) may be written one higher or lower. Anything larger
// needs a suppression decision that flips, because a detail coefficient lies within rounding of a
// limit or, under SSE, because a zero coefficient counts by its sign bit; that is rare, and the
// bounds below are measured on these frames, which are fixed rather than drawn from the seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "editor/host_records.h"
#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "tests/common/run_column_filter.h"
#include "tests/kernels/checker_options.h"
#include "tests/kernels/guarded_memory.h"
#include "tests/kernels/machine_state.h"
#include "tests/kernels/random_bits.h"
#include "tests/kernels/variants.h"

namespace checker {
namespace {

using Image = std::vector<PIXEL_YC>;

// Three frames of one clip in the host's layout, and how to filter the middle one.
struct FrameCase {
  std::string name;
  int32_t w, h;
  Image prev, current, next;
  int16_t th2d, th3d;
  bool must_differ;  // the frame is known to show the variant's rounding somewhere
};

// Luma over the whole range, no chroma.
Image random_luma(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> luma(0, 4096);
  Image frame(static_cast<size_t>(w) * h);
  for (PIXEL_YC& p : frame) p = PIXEL_YC{static_cast<int16_t>(luma(engine)), 0, 0};
  return frame;
}

// Luma over the whole range, chroma that must pass through untouched.
Image random_image(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> luma(0, 4096), chroma(-2048, 2048);
  Image image(static_cast<size_t>(w) * h);
  for (auto& p : image) {
    p.y = static_cast<int16_t>(luma(engine));
    p.cb = static_cast<int16_t>(chroma(engine));
    p.cr = static_cast<int16_t>(chroma(engine));
  }
  return image;
}

// The dot pattern along each column, two rows up, two rows down, in segments of 6 to 16 rows every 32
// rows, of an amplitude that changes from column to column; it moves by one row from frame to frame.
// The left half is flat, where the SSE forward transform makes the detail coefficients exactly zero;
// the right half is smooth.
Image dotted_segments(int32_t w, int32_t h, int32_t phase) {
  Image frame(static_cast<size_t>(w) * h);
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

// A smooth picture with dot crawl over all of it, shifted by one row from column to column and by two
// rows (inverted) from frame to frame. With a seed, every excursion gets a strength of its own and a
// little noise, which now and then puts a detail coefficient within rounding of a suppression limit.
Image dot_crawl(int32_t w, int32_t h, int32_t phase, uint32_t seed) {
  constexpr int32_t STEADY_STRENGTH = 40;
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> strength(0, 300), noise(-2, 2);
  Image image(static_cast<size_t>(w) * h);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      int32_t a = STEADY_STRENGTH, jitter = 0;
      if (seed != 0) {
        a = strength(engine);
        jitter = noise(engine);
      }
      const int32_t dots = ((r + c + phase) % 4 < 2 ? a : -a) + jitter;
      PIXEL_YC& p = image[static_cast<size_t>(r) * w + c];
      p.y = static_cast<int16_t>(1200 + 3 * r + c + dots);
      p.cb = static_cast<int16_t>(c - r);
      p.cr = static_cast<int16_t>(r - 100);
    }
  }
  return image;
}

// Under SSE, with both thresholds 0 so that every pixel may take its candidate. Measured: no pixel
// more than one apart on the random frames, 16 of 96000 and 9 of 57600 (up to 193 apart) on the
// dotted ones.
std::vector<FrameCase> sse_cases() {
  std::vector<FrameCase> cases;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    cases.push_back({"random " + std::to_string(seed), 96, 480, random_luma(96, 480, seed),
                     random_luma(96, 480, seed + 10), random_luma(96, 480, seed + 20), 0, 0, false});
  }
  for (int32_t h : {480, 288}) {
    cases.push_back({"dotted segments, height " + std::to_string(h), 200, h, dotted_segments(200, h, 0),
                     dotted_segments(200, h, 1), dotted_segments(200, h, 2), 0, 0, true});
  }
  return cases;
}

// Under 3DNow!, full frames at the default thresholds. Measured on 60 frames of random dots (seeds 1
// to 60): 57 had no pixel more than one apart, the others 4, 6 and 8 of 345600; seed 6 is one of
// them.
std::vector<FrameCase> three_dnow_cases() {
  constexpr int32_t W = 720, H = 480;
  std::vector<FrameCase> cases;
  cases.push_back(
      {"random 1", W, H, random_image(W, H, 1), random_image(W, H, 2), random_image(W, H, 3), 50, 50, false});
  cases.push_back(
      {"random 2", W, H, random_image(W, H, 4), random_image(W, H, 5), random_image(W, H, 6), 50, 50, false});
  cases.push_back(
      {"steady dot crawl", W, H, dot_crawl(W, H, 2, 0), dot_crawl(W, H, 0, 0), dot_crawl(W, H, 2, 0), 50, 50, false});
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    cases.push_back({"dot crawl " + std::to_string(seed), W, H, dot_crawl(W, H, 2, seed), dot_crawl(W, H, 0, seed + 10),
                     dot_crawl(W, H, 2, seed + 20), 50, 50, false});
  }
  return cases;
}

Image filtered(int32_t variant, const FrameCase& c) {
  Image edit = c.current;
  const FaultContext context("column_filter at variant " + std::string(variant_label(variant)) + ", " + c.name);
  return test::run_column_filter(variant, {c.w, c.h, c.w, c.h}, edit.data(), c.prev.data(), c.next.data(), c.th2d,
                                 c.th3d, PIXEL_YC{-1, -1, -1});
}

struct Differences {
  size_t by_one = 0;
  size_t larger = 0;
  size_t chroma = 0;
};

Differences compare(const Image& scalar, const Image& vector) {
  Differences d;
  for (size_t i = 0; i < scalar.size(); ++i) {
    const int delta = std::abs(scalar[i].y - vector[i].y);
    if (delta == 1) ++d.by_one;
    if (delta > 1) ++d.larger;
    if (scalar[i].cb != vector[i].cb || scalar[i].cr != vector[i].cr) ++d.chroma;
  }
  return d;
}

struct FrameBound {
  int32_t variant;
  std::vector<FrameCase> (*cases)();
  double larger_share;  // of a frame's pixels that may differ by more than one
};

void PrintTo(const FrameBound& bound, std::ostream* os) { *os << variant_label(bound.variant); }

class WholeFrames : public ::testing::TestWithParam<FrameBound> {
 protected:
  void SetUp() override {
    require_variant(GetParam().variant);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(work_buffers_allocate());
  }
  void TearDown() override { work_buffers_release(); }
};

TEST_P(WholeFrames, MatchTheScalarKernelsUpToRounding) {
  const FrameBound& bound = GetParam();
  size_t all_by_one = 0;
  for (const FrameCase& c : bound.cases()) {
    SCOPED_TRACE(c.name);
    const Differences d = compare(filtered(VARIANT_FPU, c), filtered(bound.variant, c));
    const double pixels = static_cast<double>(c.w) * c.h;
    std::printf("%s: %zu pixels differ by one, %zu (%.2e) by more\n", c.name.c_str(), d.by_one, d.larger,
                d.larger / pixels);
    EXPECT_EQ(d.chroma, 0u);
    EXPECT_LE(static_cast<double>(d.larger), bound.larger_share * pixels);
    if (c.must_differ) {
      EXPECT_GT(d.by_one + d.larger, 0u) << "the variant's rounding must show somewhere";
    }
    all_by_one += d.by_one + d.larger;
  }
  // Candidates one off are the mark of the vector rounding: without any, the variant did not run.
  EXPECT_GT(all_by_one, 0u);
}

INSTANTIATE_TEST_SUITE_P(sse, WholeFrames, ::testing::Values(FrameBound{VARIANT_SSE, sse_cases, 1e-3}),
                         [](const auto& info) { return variant_label(info.param.variant); });
INSTANTIATE_TEST_SUITE_P(3dnow, WholeFrames, ::testing::Values(FrameBound{VARIANT_3DNOW, three_dnow_cases, 1e-4}),
                         [](const auto& info) { return variant_label(info.param.variant); });

// A frame of random size up to 720x480 in an image area of random pitch, as three planes of luma and
// the editor's images of the same luma with chroma of their own. Three kinds of luma, by frame: dots
// over a level, so that many samples pass both tests; any value 0..4095; values at either end of the
// 16-bit range, so that differences reach 65535 and candidates overshoot it and wrap around.
struct PlaneCase {
  int32_t w, h, pitch;
  int16_t th2d, th3d;
  std::vector<int16_t> planes[3];  // previous, current, next
  Image images[3];
};

PlaneCase random_plane_case(uint64_t seed, int32_t kind) {
  RandomBits bits(seed);
  PlaneCase c;
  c.w = 1 + static_cast<int32_t>(bits.below(720));
  c.h = 1 + static_cast<int32_t>(bits.below(480));
  if (bits.below(4) == 0) c.w = 1 + static_cast<int32_t>(bits.below(40));
  if (bits.below(4) == 0) c.h = 1 + static_cast<int32_t>(bits.below(40));
  c.pitch = c.w + static_cast<int32_t>(bits.below(3)) * static_cast<int32_t>(bits.below(24));
  const int16_t thresholds[] = {-1, 0, 1, 20, 50, 100};
  c.th2d = thresholds[bits.below(6)];
  c.th3d = thresholds[bits.below(6)];
  const size_t area = static_cast<size_t>(c.pitch) * static_cast<size_t>(c.h);
  for (int i = 0; i < 3; ++i) {
    c.planes[i].resize(area);
    c.images[i].resize(area);
    for (size_t k = 0; k < area; ++k) {
      int32_t y = 0;
      if (kind == 0) {
        y = 1500 + static_cast<int32_t>(bits.below(161)) - 80 + (bits.below(40) == 0 ? 1200 : 0);
      } else if (kind == 1) {
        y = static_cast<int32_t>(bits.below(4096));
      } else {
        y = bits.coin() ? 32767 - static_cast<int32_t>(bits.below(64)) : -32768 + static_cast<int32_t>(bits.below(64));
      }
      c.planes[i][k] = static_cast<int16_t>(y);
      c.images[i][k] =
          PIXEL_YC{static_cast<int16_t>(y), static_cast<int16_t>(bits.next()), static_cast<int16_t>(bits.next())};
    }
  }
  return c;
}

class PlanesAndImages : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    require_variant(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(work_buffers_allocate());
  }
  void TearDown() override { work_buffers_release(); }
};

TEST_P(PlanesAndImages, FilterTheSameLumaToTheSameBits) {
  const int32_t variant = GetParam();
  const column_engine engine = kernel_table_engine(variant);
  const auto work = std::make_unique<column_context>();
  constexpr int16_t UNWRITTEN = 0x5a5a;
  constexpr int32_t FRAMES = 9;
  for (int32_t f = 0; f < FRAMES; ++f) {
    PlaneCase c = random_plane_case(case_seed(checker_seed(), 500, static_cast<uint64_t>(variant), f), f % 3);
    const std::string name = "random frame " + std::to_string(f) + ", " + std::to_string(c.w) + "x" +
                             std::to_string(c.h) + " in rows of " + std::to_string(c.pitch) + ", thresholds " +
                             std::to_string(c.th2d) + " and " + std::to_string(c.th3d) + " (" + seed_note() + ")";
    SCOPED_TRACE(name);
    const FaultContext context("the column filter on planes and on images at variant " +
                               std::string(variant_label(variant)) + ", " + name);
    const Image temp = test::run_column_filter(variant, {c.w, c.h, c.pitch, c.h}, c.images[1].data(),
                                               c.images[0].data(), c.images[2].data(), c.th2d, c.th3d);

    // The planes in stripes of random width, one after the other, as the threaded run may cut them.
    std::vector<int16_t> out(c.planes[1].size(), UNWRITTEN);
    const luma_planes planes{c.planes[1].data(), c.planes[0].data(), c.planes[2].data(), out.data(), c.pitch, c.w, c.h};
    RandomBits cuts(case_seed(checker_seed(), 501, static_cast<uint64_t>(variant), f));
    for (int32_t first = 0; first < c.w;) {
      const int32_t end = first + 1 + static_cast<int32_t>(cuts.below(static_cast<uint32_t>(c.w)));
      column_filter_planes(engine, *work, planes, c.th2d, c.th3d, first, end);
      first = end;
    }

    size_t replaced = 0;
    for (int32_t r = 0; r < c.h; ++r) {
      for (int32_t col = 0; col < c.pitch; ++col) {
        const size_t at = static_cast<size_t>(r) * c.pitch + col;
        const int16_t expected = col < c.w ? temp[at].y : UNWRITTEN;
        ASSERT_EQ(out[at], expected) << "row " << r << ", column " << col << ": the image's y " << temp[at].y
                                     << ", the input " << c.planes[1][at];
        replaced += col < c.w && temp[at].y != c.planes[1][at];
      }
    }
    if (c.w > 2 && c.th2d < 0 && c.th3d < 0) {
      EXPECT_GT(replaced, 0u) << "every filtered sample takes its candidate";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(fpu, PlanesAndImages, ::testing::Values(VARIANT_FPU), [](const auto&) { return "all"; });
INSTANTIATE_TEST_SUITE_P(sse, PlanesAndImages, ::testing::Values(VARIANT_SSE), [](const auto&) { return "all"; });
INSTANTIATE_TEST_SUITE_P(3dnow, PlanesAndImages, ::testing::Values(VARIANT_3DNOW), [](const auto&) { return "all"; });

}  // namespace
}  // namespace checker
