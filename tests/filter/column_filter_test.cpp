// The column filter on small frames: which pixels it writes, which columns it processes, the
// replacement rule with its strict thresholds, and that a frame's result depends on that frame alone.
//
// A run with both thresholds at -1 replaces every pixel of every processed column, so its output is
// the candidate image; the other runs are checked against it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "editor/host_records.h"
#include "filter/candidate_to_luma.h"
#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "tests/common/run_column_filter.h"

namespace {

constexpr int16_t REPLACE_ALL = -1;
constexpr PIXEL_YC UNTOUCHED{0x5a5a, 0x2222, -0x2222};  // what ycp_temp holds before the call

bool same_pixel(const PIXEL_YC& a, const PIXEL_YC& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

// Four images of max_w x max_h pixels in the host's layout, holding a w x h frame.
struct Frame {
  int32_t w, h, max_w, max_h;
  std::vector<PIXEL_YC> edit, prev, next;

  Frame(int32_t w_, int32_t h_, int32_t max_w_, int32_t max_h_)
      : w(w_), h(h_), max_w(max_w_), max_h(max_h_), edit(size()), prev(size()), next(size()) {}
  Frame(int32_t w_, int32_t h_) : Frame(w_, h_, w_, h_) {}

  size_t size() const { return static_cast<size_t>(max_w) * max_h; }
  PIXEL_YC& at(std::vector<PIXEL_YC>& image, int32_t r, int32_t c) { return image[r * max_w + c]; }

  // Runs the filter and returns what it wrote into ycp_temp.
  std::vector<PIXEL_YC> filter(int16_t th2d, int16_t th3d) {
    return test::run_column_filter(VARIANT_FPU, {w, h, max_w, max_h}, edit.data(), prev.data(), next.data(), th2d, th3d,
                                   UNTOUCHED);
  }
};

// Luma 0..4095 and chroma -2048..2047 at random, in every pixel of the image area.
void fill_random(Frame& f, uint32_t seed) {
  std::mt19937 engine(seed);
  for (auto* image : {&f.edit, &f.prev, &f.next}) {
    for (PIXEL_YC& p : *image) {
      p.y = static_cast<int16_t>(engine() % 4096);
      p.cb = static_cast<int16_t>(static_cast<int32_t>(engine() % 4096) - 2048);
      p.cr = static_cast<int16_t>(static_cast<int32_t>(engine() % 4096) - 2048);
    }
  }
}

// A smooth ramp down every column with the dot pattern over it: two rows up, two rows down.
int16_t ramp(int32_t r, int32_t c, int32_t slope) { return static_cast<int16_t>(1000 + slope * r + 3 * c); }
int16_t dot(int32_t r, int32_t amplitude) { return static_cast<int16_t>((r / 2) % 2 ? -amplitude : amplitude); }

void fill_dotted_ramp(Frame& f, int32_t slope, int32_t amplitude) {
  for (int32_t r = 0; r < f.max_h; ++r) {
    for (int32_t c = 0; c < f.max_w; ++c) {
      const int16_t y = static_cast<int16_t>(ramp(r, c, slope) + dot(r, amplitude));
      f.at(f.edit, r, c) = {y, static_cast<int16_t>(c - r), static_cast<int16_t>(r + 7)};
      f.at(f.prev, r, c) = f.at(f.next, r, c) = f.at(f.edit, r, c);
    }
  }
}

class ColumnFilter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(work_buffers_allocate()); }
  void TearDown() override { work_buffers_release(); }
};

TEST_F(ColumnFilter, CopiesTheEdgeColumnsAndAllChroma) {
  Frame f(12, 20);
  fill_dotted_ramp(f, 5, 40);
  const std::vector<PIXEL_YC> out = f.filter(REPLACE_ALL, REPLACE_ALL);

  int replaced = 0;
  for (int32_t r = 0; r < f.h; ++r) {
    for (int32_t c = 0; c < f.w; ++c) {
      const PIXEL_YC& in = f.at(f.edit, r, c);
      const PIXEL_YC& written = out[r * f.max_w + c];
      ASSERT_EQ(written.cb, in.cb) << "row " << r << ", column " << c;
      ASSERT_EQ(written.cr, in.cr) << "row " << r << ", column " << c;
      if (c == 0 || c == f.w - 1) {
        ASSERT_EQ(written.y, in.y) << "row " << r << ", edge column " << c;
      }
      replaced += written.y != in.y;
    }
  }
  EXPECT_GT(replaced, f.h * (f.w - 2) / 2) << "the dots should be gone from most of the inner columns";
}

struct ShapeCase {
  std::string name;
  int32_t w, h, max_w, max_h;
  int32_t first_processed, last_processed;  // columns expected to take candidates; none when first > last
};

class ColumnFilterShape : public ColumnFilter, public ::testing::WithParamInterface<ShapeCase> {};

// Inside the w x h rectangle, exactly the processed columns change; outside it nothing is written;
// ycp_edit stays as it was.
TEST_P(ColumnFilterShape, WritesTheFrameRectangleAndProcessesItsInnerColumns) {
  const ShapeCase& s = GetParam();
  Frame f(s.w, s.h, s.max_w, s.max_h);
  fill_dotted_ramp(f, 5, 40);
  const std::vector<PIXEL_YC> edit_before = f.edit;
  const std::vector<PIXEL_YC> out = f.filter(REPLACE_ALL, REPLACE_ALL);

  for (int32_t c = 0; c < f.max_w; ++c) {
    int changed = 0;
    for (int32_t r = 0; r < f.max_h; ++r) {
      const PIXEL_YC& written = out[r * f.max_w + c];
      if (r >= f.h || c >= f.w) {
        ASSERT_TRUE(same_pixel(written, UNTOUCHED)) << "row " << r << ", column " << c << " is outside the frame";
        continue;
      }
      changed += written.y != f.at(f.edit, r, c).y;
    }
    const bool processed = c >= s.first_processed && c <= s.last_processed;
    if (processed) {
      EXPECT_GT(changed, 0) << "column " << c << " was not processed";
    } else {
      EXPECT_EQ(changed, 0) << "column " << c << " was processed";
    }
  }
  for (size_t i = 0; i < f.size(); ++i) {
    ASSERT_TRUE(same_pixel(f.edit[i], edit_before[i])) << "ycp_edit[" << i << "]";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ColumnFilterShape,
    ::testing::Values(ShapeCase{"width_16", 16, 10, 20, 14, 1, 14}, ShapeCase{"width_3", 3, 24, 8, 26, 1, 1},
                      ShapeCase{"width_2", 2, 24, 8, 26, 1, 0}, ShapeCase{"width_1", 1, 24, 8, 26, 1, 0},
                      ShapeCase{"no_rows", 16, 0, 16, 4, 1, 0}, ShapeCase{"full_height", 8, 480, 8, 480, 1, 6}),
    [](const auto& info) { return info.param.name; });

// The pixel under test and its four neighbours, as differences from its own luma Y.
struct RuleCase {
  std::string name;
  int16_t th2d, th3d;
  int32_t left, right, prev, next;  // L - Y, R - Y, Yp - Y, Yn - Y
  bool replaced;
};

class ReplacementRule : public ColumnFilter, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ReplacementRule, ReplacesOnlyWhenBothTestsHoldStrictly) {
  const RuleCase& rc = GetParam();
  constexpr int32_t R = 7, C = 3;
  Frame f(8, 16);
  fill_dotted_ramp(f, 4, 40);
  const int16_t y = f.at(f.edit, R, C).y;
  f.at(f.edit, R, C - 1).y = static_cast<int16_t>(y + rc.left);
  f.at(f.edit, R, C + 1).y = static_cast<int16_t>(y + rc.right);
  f.at(f.prev, R, C).y = static_cast<int16_t>(y + rc.prev);
  f.at(f.next, R, C).y = static_cast<int16_t>(y + rc.next);

  const int16_t candidate = f.filter(REPLACE_ALL, REPLACE_ALL)[R * f.max_w + C].y;
  ASSERT_NE(candidate, y) << "the pixel's candidate must differ from it for the rule to show";
  const std::vector<PIXEL_YC> out = f.filter(rc.th2d, rc.th3d);
  EXPECT_EQ(out[R * f.max_w + C].y, rc.replaced ? candidate : y);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, ReplacementRule,
                         ::testing::Values(RuleCase{"left_at_threshold", 10, 10, 10, 0, 50, 50, false},
                                           RuleCase{"left_one_more", 10, 10, 11, 0, 50, 50, true},
                                           RuleCase{"left_one_more_below", 10, 10, -11, 0, 50, 50, true},
                                           RuleCase{"right_at_threshold", 10, 10, 0, -10, 50, 50, false},
                                           RuleCase{"right_one_more", 10, 10, 0, -11, 50, 50, true},
                                           RuleCase{"both_sides_at_threshold", 10, 10, 10, -10, 50, -50, false},
                                           RuleCase{"prev_and_next_at_threshold", 10, 10, 50, 50, 10, -10, false},
                                           RuleCase{"prev_one_more", 10, 10, 50, 50, -11, 10, true},
                                           RuleCase{"next_one_more", 10, 10, 50, 50, 10, 11, true},
                                           RuleCase{"same_in_both_frames", 10, 0, 50, 50, 0, 0, false},
                                           RuleCase{"flat_row_however_it_moves_in_time", 10, 10, 0, 0, 1000, -1000,
                                                    false},
                                           RuleCase{"th2d_0_flat_row", 0, 10, 0, 0, 50, 50, false},
                                           RuleCase{"th2d_0_any_difference", 0, 10, 0, 1, 50, 50, true},
                                           RuleCase{"largest_differences", 100, 100, -4095, 4095, -4095, 4095, true}),
                         [](const auto& info) { return info.param.name; });

// Decisions read ycp_edit alone: a pixel that took its candidate is still its old self to the
// pixel on its right.
TEST_F(ColumnFilter, ReplacedPixelDoesNotChangeItsRightNeighboursDecision) {
  constexpr int32_t R = 6, C = 2;
  Frame f(8, 16);
  fill_dotted_ramp(f, 4, 40);
  const int16_t y = f.at(f.edit, R, C).y;
  f.at(f.edit, R, C - 1).y = static_cast<int16_t>(y - 200);
  f.at(f.edit, R, C + 1).y = f.at(f.edit, R, C + 2).y = y;
  for (int32_t c : {C, C + 1}) f.at(f.prev, R, c).y = f.at(f.next, R, c).y = static_cast<int16_t>(y + 500);

  const std::vector<PIXEL_YC> candidates = f.filter(REPLACE_ALL, REPLACE_ALL);
  ASSERT_NE(candidates[R * f.max_w + C].y, y);
  ASSERT_NE(candidates[R * f.max_w + C + 1].y, y);
  const std::vector<PIXEL_YC> out = f.filter(0, 0);
  EXPECT_EQ(out[R * f.max_w + C].y, candidates[R * f.max_w + C].y);
  EXPECT_EQ(out[R * f.max_w + C + 1].y, y);
}

// The conversion goes through 64 bits: beyond the 32-bit range (from 2^31 + 256, the first float
// above 2^31) a 32-bit conversion gives 0x80000000 and so 0, where the low 16 bits of the whole
// number are what is kept.
TEST(CandidateToLuma, TruncatesTowardZeroAndWrapsAround) {
  const struct {
    float candidate;
    int16_t luma;
  } cases[] = {
      {-3.9f, -3},        {1023.99f, 1023},  {40000.7f, -25536},   {-40000.2f, 25536},
      {0.99f, 0},         {-0.99f, 0},       {48.999996f, 48},     {32767.9f, 32767},
      {32768.0f, -32768}, {65535.5f, -1},    {65536.0f, 0},        {-32769.0f, 32767},
      {-65537.0f, -1},    {1.0e9f, -13824},  {2147483904.0f, 256}, {-2147483904.0f, -256},
      {3.0e9f, 24064},    {-3.0e9f, -24064}, {5.0e9f, -3584},
  };
  for (const auto& c : cases) EXPECT_EQ(candidate_to_luma(c.candidate), c.luma) << c.candidate;
}

// A frame of h < 480 rows fills the rest of each transformed column from the column itself.
using ShortFrame = ColumnFilter;

void spoil_work_lines() {
  for (float* line : {line0, line1, line2}) {
    for (uint32_t i = 0; i < COLUMN_LEN; ++i) line[i] = std::numeric_limits<float>::quiet_NaN();
  }
}

// Whatever the work lines held before, from an earlier frame or a fresh allocation, does not reach
// the result.
TEST_F(ShortFrame, ResultDoesNotDependOnWhatCameBefore) {
  Frame a(24, 480), b(24, 100);
  fill_random(a, 3);
  fill_random(b, 4);
  a.filter(REPLACE_ALL, REPLACE_ALL);
  const std::vector<PIXEL_YC> after_a = b.filter(REPLACE_ALL, REPLACE_ALL);

  work_buffers_release();
  ASSERT_TRUE(work_buffers_allocate());
  spoil_work_lines();
  const std::vector<PIXEL_YC> alone = b.filter(REPLACE_ALL, REPLACE_ALL);
  for (size_t i = 0; i < alone.size(); ++i) ASSERT_TRUE(same_pixel(alone[i], after_a[i])) << "pixel " << i;
}

// The rows after the frame continue each edge as its mirror image, so neither edge sees a step: the
// candidates of a dotted ramp stay within the dot amplitude of the ramp up to the first and last
// row, and the dots are gone away from the edges.
TEST_F(ShortFrame, EdgeRowsOfADottedRampStaySensible) {
  constexpr int32_t AMPLITUDE = 40;
  for (int32_t h : {31, 100, 101}) {
    for (int32_t slope : {6, -6}) {
      Frame f(4, h);
      fill_dotted_ramp(f, slope, AMPLITUDE);
      const std::vector<PIXEL_YC> out = f.filter(REPLACE_ALL, REPLACE_ALL);
      for (int32_t r = 0; r < h; ++r) {
        const int32_t error = out[r * f.max_w + 1].y - ramp(r, 1, slope);
        ASSERT_LT(std::abs(error), AMPLITUDE) << "h " << h << ", slope " << slope << ", row " << r;
        if (r >= 20 && r < h - 20) {
          ASSERT_LE(std::abs(error), 1) << "h " << h << ", slope " << slope << ", row " << r;
        }
      }
    }
  }
}

}  // namespace
