// The eight-column cleaner's chain against the SSE kernels' chain: eight columns through the cleaner
// give, column by column, bit for bit the candidates that COLUMN_STEPS through kernel_table at
// VARIANT_SSE give for each column alone, using nothing beyond the columns and its work area; and a
// block of the column filter comes back with its first count columns replaced by those candidates,
// the spare columns of a half it ran finite, and nothing else of it changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "simd/clean_block_avx2.h"
#include "tests/common/float_bits.h"
#include "tests/kernels/checker_options.h"
#include "tests/kernels/guarded_memory.h"
#include "tests/kernels/lane_runner.h"
#include "tests/kernels/random_bits.h"
#include "tests/kernels/random_columns.h"

namespace checker {
namespace {

using test::bits_of;
using test::hex;

// A column of luma as the column filter loads it, of one of four kinds: random luma; a smooth column
// with segments of dot crawl (two rows up, two down) and a little noise, where the suppression clears
// runs and limits are met within rounding; the same on a flat background, where the SSE forward
// transform gives detail coefficients of exactly zero, whose sign bits then decide; and random
// columns of the kernel checker's wider kinds.
std::vector<float> chain_column(RandomBits& bits, uint32_t kind) {
  std::vector<float> column(COLUMN_LEN);
  const double phase = bits.below(1000) / 100.0;
  const int32_t amplitude = 4 + static_cast<int32_t>(bits.below(300));
  const uint32_t period = 16 + bits.below(48);
  for (uint32_t r = 0; r < COLUMN_LEN; ++r) {
    const bool dotted = r % period < period / 2;
    const int32_t dots = !dotted ? 0 : ((r + static_cast<uint32_t>(phase)) / 2) % 2 == 0 ? amplitude : -amplitude;
    switch (kind % 4) {
      case 0:
        column[r] = static_cast<float>(bits.below(4096));
        break;
      case 1:
        column[r] = static_cast<float>(std::lround(1800.0 + 900.0 * std::sin(r / 37.0 + phase)) + dots +
                                       static_cast<int32_t>(bits.below(5)) - 2);
        break;
      case 2:
        column[r] = static_cast<float>(1000 + dots);
        break;
      default:
        column[r] = random_column(bits, 1, kind / 4)[0];
        break;
    }
  }
  return column;
}

// The candidates of the SSE kernels for one column of COLUMN_LEN samples.
std::vector<float> sse_candidates(const std::vector<float>& column) {
  std::memcpy(line1, column.data(), COLUMN_LEN * sizeof(float));
  clean_column(kernel_table_engine(VARIANT_SSE));
  return std::vector<float>(line1, line1 + COLUMN_LEN);
}

::testing::AssertionResult same_candidates(uint32_t lane, const std::vector<float>& expected, const float* actual,
                                           uint32_t stride, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    const float got = actual[static_cast<size_t>(r) * stride];
    if (bits_of(got) == bits_of(expected[r])) continue;
    return ::testing::AssertionFailure() << "lane " << lane << ", first difference at row " << r << ": SSE kernels "
                                         << hex(expected[r]) << ", AVX2 cleaner " << hex(got);
  }
  return ::testing::AssertionSuccess();
}

// The suppression limits of this thread's filter for the lifetime of the object.
class Limits {
 public:
  Limits(float a, float b, float c) : saved_{SUPPRESS_A, SUPPRESS_B, SUPPRESS_C} {
    SUPPRESS_A = a;
    SUPPRESS_B = b;
    SUPPRESS_C = c;
  }
  ~Limits() {
    SUPPRESS_A = saved_[0];
    SUPPRESS_B = saved_[1];
    SUPPRESS_C = saved_[2];
  }

 private:
  float saved_[3];
};

struct LimitSet {
  float a, b, c;
};
constexpr LimitSet LIMIT_SETS[] = {
    {400.0f, 300.0f, 800.0f}, {150.0f, 450.0f, 300.0f}, {0.0f, 300.0f, 800.0f}, {1e30f, 1e30f, 1e30f}};

class LaneChain : public ::testing::Test {
 protected:
  void SetUp() override {
    require_avx2();
    if (IsSkipped()) return;
    ASSERT_TRUE(work_buffers_allocate());
  }
  void TearDown() override { work_buffers_release(); }
};

TEST_F(LaneChain, EightColumnsGiveTheSseKernelsCandidatesColumnByColumn) {
  uint32_t r = 0;
  for (const LimitSet& limits : LIMIT_SETS) {
    const Limits set(limits.a, limits.b, limits.c);
    for (uint32_t round = 0; round < 6; ++round, ++r) {
      RandomBits bits(case_seed(checker_seed(), 530, r));
      LaneColumns columns(LANES);
      for (uint32_t lane = 0; lane < LANES; ++lane) columns[lane] = chain_column(bits, r + lane);
      const LaneLayout layout = LANE_LAYOUTS[r % LANE_LAYOUT_COUNT];
      const std::string what = "random block " + std::to_string(r) + " in " + layout_name(layout) + ", limits " +
                               std::to_string(limits.a) + ", " + std::to_string(limits.b) + ", " +
                               std::to_string(limits.c) + " (" + seed_note() + ")";

      GuardedArray block("columns", COLUMN_LEN * layout.stride, {r % 2 == 0, 0});
      const std::vector<float> filler = random_column(bits, block.size(), 0);
      std::memcpy(block.data(), filler.data(), block.size() * sizeof(float));
      float* lanes = block.data() + layout.first_lane;
      for (uint32_t lane = 0; lane < LANES; ++lane) {
        for (uint32_t row = 0; row < COLUMN_LEN; ++row) lanes[row * layout.stride + lane] = columns[lane][row];
      }
      GuardedArray work("work", 2 * COLUMN_LEN * LANES, {true, 0});
      {
        const FaultContext context("clean_columns_avx2, " + what);
        clean_columns_avx2(lanes, layout.stride, work.data());
      }
      EXPECT_TRUE(block.untouched_outside()) << what;
      EXPECT_TRUE(work.untouched_outside()) << what;
      for (uint32_t lane = 0; lane < LANES; ++lane) {
        ASSERT_TRUE(same_candidates(lane, sse_candidates(columns[lane]), lanes + lane, layout.stride,
                                    static_cast<int32_t>(COLUMN_LEN)))
            << what;
      }
      for (uint32_t i = 0; i < block.size(); ++i) {
        const uint32_t column = i % layout.stride;
        if (column >= layout.first_lane && column < layout.first_lane + LANES) continue;
        ASSERT_EQ(bits_of(block[i]), bits_of(filler[i])) << "the other half, row " << i / layout.stride << ", " << what;
      }
    }
  }
}

// The column filter's block: the columns it holds, the rows it asks for.
TEST_F(LaneChain, ABlockGetsTheCandidatesOfItsColumnsAndRows) {
  const int32_t heights[] = {static_cast<int32_t>(COLUMN_LEN), 1, 2, 37, 240, 479};
  uint32_t r = 0;
  for (int32_t count = 1; count <= COLUMN_BLOCK; ++count) {
    const int32_t h = heights[r % (sizeof heights / sizeof heights[0])];
    RandomBits bits(case_seed(checker_seed(), 531, r++));
    const std::string what = "count " + std::to_string(count) + ", h " + std::to_string(h) + " (" + seed_note() + ")";
    std::vector<std::vector<float>> columns(COLUMN_BLOCK);
    for (int32_t j = 0; j < COLUMN_BLOCK; ++j) columns[j] = chain_column(bits, r + j);

    GuardedArray block("block", COLUMN_LEN * COLUMN_BLOCK, {count % 2 == 0, 0});
    for (uint32_t row = 0; row < COLUMN_LEN; ++row) {
      for (int32_t j = 0; j < COLUMN_BLOCK; ++j) block[row * COLUMN_BLOCK + j] = columns[j][row];
    }
    const std::vector<float> before(block.data(), block.data() + block.size());
    GuardedArray work("work", COLUMN_BLOCK * COLUMN_LEN, {count % 2 != 0, 0});
    {
      const FaultContext context("clean_block_avx2, " + what);
      clean_block_avx2(kernel_table_engine(VARIANT_SSE), reinterpret_cast<float(*)[COLUMN_BLOCK]>(block.data()), h,
                       count, work.data());
    }
    EXPECT_TRUE(block.untouched_outside()) << what;
    EXPECT_TRUE(work.untouched_outside()) << what;
    // Rows h.. may become candidates too; they are, since the cleaner cleans whole columns.
    for (int32_t j = 0; j < count; ++j) {
      ASSERT_TRUE(same_candidates(j, sse_candidates(columns[j]), block.data() + j, COLUMN_BLOCK,
                                  static_cast<int32_t>(COLUMN_LEN)))
          << what;
    }
    const int32_t ran = count > static_cast<int32_t>(LANES) ? COLUMN_BLOCK : static_cast<int32_t>(LANES);
    for (uint32_t i = 0; i < block.size(); ++i) {
      const int32_t row = static_cast<int32_t>(i / COLUMN_BLOCK), column = static_cast<int32_t>(i % COLUMN_BLOCK);
      if (column < count) continue;
      if (column < ran) {
        ASSERT_TRUE(std::isfinite(block[i])) << "spare row " << row << ", column " << column << ", " << what;
      } else {
        ASSERT_EQ(bits_of(block[i]), bits_of(before[i])) << "row " << row << ", column " << column << ", " << what;
      }
    }
  }
}

}  // namespace
}  // namespace checker
