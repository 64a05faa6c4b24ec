// Whole frames through the luma-plane path of the column filter with the eight-column AVX2 cleaner as its
// block cleaner, and with the sixteen-lane AVX2 decider beside it, against the same frames cleaned by
// the SSE kernels column by column and decided in portable code: every sample of the output plane equal, at every width
// from 1 to 40 and a few up to 720, heights from 1 to 480 in a sample, and thresholds that replace every pixel (0 and
// negative), none, or some.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "simd/clean_block_avx2.h"
#include "simd/decide_block_avx2.h"
#include "tests/kernels/checker_options.h"
#include "tests/kernels/lane_runner.h"
#include "tests/kernels/random_bits.h"

namespace checker {
namespace {

constexpr int16_t UNWRITTEN = -12345;  // what the output plane holds before the call

// A frame's luma and its neighbours', rows of `pitch` samples on the editor's scale.
struct Frame {
  int32_t w, h, pitch;
  std::vector<int16_t> current, prev, next;
};

// Random luma, or a smooth picture with dot crawl (two rows up, two down, neighbouring columns in
// opposite phase) whose strength changes from pixel to pixel, flat in places, so that runs are
// cleared, limits are met within rounding and detail coefficients come out as zeros of either sign.
std::vector<int16_t> frame_luma(RandomBits& bits, int32_t w, int32_t h, int32_t pitch, int32_t phase, bool dotted) {
  std::vector<int16_t> luma(static_cast<size_t>(pitch) * h, 0);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < pitch; ++c) {
      int32_t y;
      if (!dotted) {
        y = static_cast<int32_t>(bits.below(4097));
      } else {
        const int32_t strength = static_cast<int32_t>(bits.below(300));
        const int32_t dots = (r + c + phase) % 4 < 2 ? strength : -strength;
        const int32_t background = c < w / 3 ? 1000 : static_cast<int32_t>(1800 + 900 * std::sin(r / 37.0 + c / 53.0));
        y = background + dots + static_cast<int32_t>(bits.below(5)) - 2;
      }
      // Columns past w hold samples too: the filter must read none of them.
      luma[static_cast<size_t>(r) * pitch + c] = static_cast<int16_t>(y);
    }
  }
  return luma;
}

Frame random_frame(uint64_t seed, int32_t w, int32_t h) {
  RandomBits bits(seed);
  const int32_t pitch = w + static_cast<int32_t>(bits.below(3)) * 8;
  const bool dotted = bits.below(4) != 0;
  Frame f{w, h, pitch, {}, {}, {}};
  f.current = frame_luma(bits, w, h, pitch, 2, dotted);
  f.prev = frame_luma(bits, w, h, pitch, 0, dotted);
  f.next = frame_luma(bits, w, h, pitch, 2, dotted);
  return f;
}

// The output plane of column_filter_planes with the given cleaner and decider, the SSE variant's kernels.
std::vector<int16_t> filtered(const Frame& f, block_cleaner_fn cleaner, int16_t th2d, int16_t th3d,
                              block_decider_fn decider = decide_plane_block) {
  std::vector<int16_t> out(f.current.size(), UNWRITTEN);
  const luma_planes planes{f.current.data(), f.prev.data(), f.next.data(), out.data(), f.pitch, f.w, f.h};
  column_engine engine = kernel_table_engine(VARIANT_SSE);
  engine.clean_block = cleaner;
  engine.decide_block = decider;
  const auto context = std::make_unique<column_context>();
  column_filter_planes(engine, *context, planes, th2d, th3d, 0, f.w);
  return out;
}

::testing::AssertionResult same_planes(const Frame& f, const std::vector<int16_t>& sse,
                                       const std::vector<int16_t>& engine, const char* engine_name) {
  for (size_t i = 0; i < sse.size(); ++i) {
    if (sse[i] == engine[i]) continue;
    return ::testing::AssertionFailure() << "first difference at row " << i / f.pitch << ", column " << i % f.pitch
                                         << ": SSE kernels " << sse[i] << ", " << engine_name << " " << engine[i];
  }
  return ::testing::AssertionSuccess();
}

struct Thresholds {
  int16_t th2d, th3d;
};
constexpr Thresholds THRESHOLDS[] = {{0, 0}, {-1, -1}, {50, 50}, {-3, 20}, {5, 0}, {100, 100}};
constexpr uint32_t THRESHOLD_COUNT = sizeof THRESHOLDS / sizeof THRESHOLDS[0];

class LaneFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    require_avx2();
    if (IsSkipped()) return;
    ASSERT_TRUE(work_buffers_allocate());
  }
  void TearDown() override { work_buffers_release(); }

  // Filters the frame both ways at the thresholds; returns how many samples the engine's run replaced.
  size_t check(const Frame& f, Thresholds t, const std::string& what) {
    const std::vector<int16_t> sse = filtered(f, clean_block_columns, t.th2d, t.th3d);
    const std::vector<int16_t> engine = filtered(f, clean_block_avx2, t.th2d, t.th3d);
    EXPECT_TRUE(same_planes(f, sse, engine, "AVX2 cleaner")) << what;
    const std::vector<int16_t> avx2 = filtered(f, clean_block_avx2, t.th2d, t.th3d, decide_block_avx2);
    EXPECT_TRUE(same_planes(f, sse, avx2, "AVX2 cleaner and decider")) << what;
    size_t replaced = 0;
    for (size_t i = 0; i < engine.size(); ++i) replaced += engine[i] != f.current[i] && engine[i] != UNWRITTEN;
    return replaced;
  }
};

TEST_F(LaneFrames, NarrowFramesOfEveryWidth) {
  size_t replaced = 0;
  for (int32_t w = 1; w <= 40; ++w) {
    for (uint32_t round = 0; round < 3; ++round) {
      RandomBits pick(case_seed(checker_seed(), 540, static_cast<uint64_t>(w), round));
      const int32_t h = 1 + static_cast<int32_t>(pick.below(COLUMN_LEN));
      const Thresholds t = THRESHOLDS[(static_cast<uint32_t>(w) + round) % THRESHOLD_COUNT];
      const std::string what = std::to_string(w) + "x" + std::to_string(h) + " frame, thresholds " +
                               std::to_string(t.th2d) + " and " + std::to_string(t.th3d) + " (" + seed_note() + ")";
      replaced += check(random_frame(pick.next(), w, h), t, what);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(replaced, 0u) << "the frames should replace samples";
}

TEST_F(LaneFrames, WideFramesAndShortOnes) {
  const int32_t widths[] = {41, 57, 100, 333, 719, 720};
  const int32_t heights[] = {480, 1, 2, 3, 17, 240, 287, 479};
  uint32_t r = 0;
  for (int32_t w : widths) {
    for (int32_t h : {heights[r % 8], heights[(r + 3) % 8]}) {
      for (const Thresholds& t : {THRESHOLDS[r % THRESHOLD_COUNT], THRESHOLDS[(r + 1) % THRESHOLD_COUNT]}) {
        const std::string what = std::to_string(w) + "x" + std::to_string(h) + " frame, thresholds " +
                                 std::to_string(t.th2d) + " and " + std::to_string(t.th3d) + " (" + seed_note() + ")";
        check(random_frame(case_seed(checker_seed(), 541, r++), w, h), t, what);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace checker
