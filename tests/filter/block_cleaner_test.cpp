// The column filter on planes through an engine whose block cleaner is a test's own: the block it is handed (row
// by row, aligned, every row filled, the empty columns zero), that what it writes is what the filter
// decides on, and the write-back of candidates of every size, the wrap-around beyond 16 bits included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"

namespace {

struct Planes {
  int32_t w, h, pitch;
  std::vector<int16_t> prev, current, next, out;

  Planes(int32_t w_, int32_t h_, int32_t pitch_, uint32_t seed) : w(w_), h(h_), pitch(pitch_) {
    std::mt19937 engine(seed);
    for (auto* plane : {&prev, &current, &next}) {
      plane->resize(static_cast<size_t>(pitch) * h);
      for (int16_t& y : *plane) y = static_cast<int16_t>(engine() % 4096);
    }
    out.assign(current.size(), 0x5a5a);
  }

  // Through the fpu kernels, the blocks cleaned by the cleaner and decided by the decider.
  void filter(int16_t th2d, int16_t th3d, block_cleaner_fn cleaner = clean_block_columns,
              block_decider_fn decider = decide_plane_block) {
    column_engine engine = kernel_table_engine(VARIANT_FPU);
    engine.clean_block = cleaner;
    engine.decide_block = decider;
    const auto context = std::make_unique<column_context>();
    const luma_planes planes{current.data(), prev.data(), next.data(), out.data(), pitch, w, h};
    column_filter_planes(engine, *context, planes, th2d, th3d, 0, w);
  }
};

class BlockCleaner : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(work_buffers_allocate()); }
  void TearDown() override { work_buffers_release(); }
};

// What the checking cleaner saw, block by block.
struct SeenBlocks {
  int32_t blocks = 0;
  int32_t misaligned = 0;
  int32_t unfilled_rows = 0;   // rows h..479 that are no copy of a loaded row
  int32_t nonzero_filler = 0;  // entries of columns count..15 other than zero
  int32_t wrong_height = 0;
  int32_t expected_h = 0;
};
SeenBlocks seen;

void checking_cleaner(const column_engine& engine, float (*rows)[COLUMN_BLOCK], int32_t h, int32_t count, float* work) {
  ++seen.blocks;
  if (reinterpret_cast<uintptr_t>(rows) % 32 != 0) ++seen.misaligned;
  if (h != seen.expected_h) ++seen.wrong_height;
  for (int32_t r = 0; r < static_cast<int32_t>(COLUMN_LEN); ++r) {
    for (int32_t j = count; j < COLUMN_BLOCK; ++j) seen.nonzero_filler += rows[r][j] != 0.0f;
  }
  for (int32_t r = h; r < static_cast<int32_t>(COLUMN_LEN); ++r) {
    bool copy = false;
    for (int32_t loaded = 0; loaded < h && !copy; ++loaded) {
      copy = std::memcmp(rows[r], rows[loaded], sizeof rows[r]) == 0;
    }
    seen.unfilled_rows += !copy;
  }
  clean_block_columns(engine, rows, h, count, work);
}

TEST_F(BlockCleaner, IsHandedWholeAlignedBlocksAndItsCandidatesAreTheFiltersOwn) {
  // 16 + 16 + 5 filtered columns: two whole blocks and a short one; a short frame, so that most
  // rows are filled by the loader.
  Planes expected(39, 30, 48, 7u);
  expected.filter(-1, -1);

  Planes checked(39, 30, 48, 7u);
  seen = SeenBlocks{};
  seen.expected_h = 30;
  checked.filter(-1, -1, checking_cleaner);

  EXPECT_EQ(seen.blocks, 3);
  EXPECT_EQ(seen.misaligned, 0);
  EXPECT_EQ(seen.wrong_height, 0);
  EXPECT_EQ(seen.unfilled_rows, 0);
  EXPECT_EQ(seen.nonzero_filler, 0);
  EXPECT_EQ(checked.out, expected.out);
}

// The columns each block's decisions were asked for, in order.
std::vector<std::pair<int32_t, int32_t>> decided;

void recording_decider(const luma_planes& planes, const float (*candidates)[COLUMN_BLOCK], int32_t h, int32_t c0,
                       int32_t count, replacement_floors floors) {
  decided.emplace_back(c0, count);
  decide_plane_block(planes, candidates, h, c0, count, floors);
}

TEST_F(BlockCleaner, EveryBlockIsDecidedOnceByTheEnginesDecider) {
  Planes expected(39, 30, 48, 5u);
  expected.filter(3, 3);
  Planes checked(39, 30, 48, 5u);
  decided.clear();
  checked.filter(3, 3, clean_block_columns, recording_decider);
  const std::vector<std::pair<int32_t, int32_t>> blocks = {{1, 16}, {17, 16}, {33, 5}};
  EXPECT_EQ(decided, blocks);
  EXPECT_EQ(checked.out, expected.out);
  int32_t replaced = 0;
  for (int32_t r = 0; r < checked.h; ++r) {
    for (int32_t c = 0; c < checked.w; ++c) {
      const size_t at = static_cast<size_t>(r) * checked.pitch + c;
      replaced += checked.out[at] != checked.current[at];
    }
  }
  EXPECT_GT(replaced, 0) << "the thresholds must let samples take their candidates";
}

// Candidates written by a cleaner of our own, and the luma each must become: truncated toward zero,
// the low 16 bits kept, whether the candidate lies within 32 bits or beyond.
struct Candidate {
  float value;
  int16_t luma;
};
constexpr Candidate CANDIDATES[] = {
    {-3.9f, -3},        {1023.99f, 1023},      {40000.7f, -25536}, {-40000.2f, 25536},  {65535.9f, -1},
    {98304.5f, -32768}, {2147483520.0f, -128}, {2147483648.0f, 0}, {-2147483648.0f, 0}, {3.0e9f, 24064},
    {-5.0e9f, 3584},    {1.0e12f, 0},          {0.0f, 0},
};
constexpr int32_t CANDIDATE_COUNT = sizeof CANDIDATES / sizeof CANDIDATES[0];

// Row r of the block's column j gets candidate (r + j) % CANDIDATE_COUNT.
void table_cleaner(const column_engine&, float (*rows)[COLUMN_BLOCK], int32_t h, int32_t count, float*) {
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t j = 0; j < count; ++j) rows[r][j] = CANDIDATES[(r + j) % CANDIDATE_COUNT].value;
  }
}

TEST_F(BlockCleaner, CandidatesOfEverySizeBecomeLumaByTruncationAndWrapAround) {
  // Candidates far beyond 32 bits now and then, in whole blocks and a short one, at every row.
  Planes planes(40, 26, 40, 11u);
  planes.filter(-1, -1, table_cleaner);  // every filtered sample takes its candidate

  for (int32_t r = 0; r < planes.h; ++r) {
    for (int32_t c = 0; c < planes.w; ++c) {
      const size_t at = static_cast<size_t>(r) * planes.pitch + c;
      if (c == 0 || c == planes.w - 1) {
        ASSERT_EQ(planes.out[at], planes.current[at]) << "row " << r << ", edge column " << c;
        continue;
      }
      const Candidate& candidate = CANDIDATES[(r + (c - 1) % COLUMN_BLOCK) % CANDIDATE_COUNT];
      ASSERT_EQ(planes.out[at], candidate.luma) << "row " << r << ", column " << c << ", candidate " << candidate.value;
    }
  }
}

TEST_F(BlockCleaner, SamplesThatFailATestKeepTheirLumaWhateverTheCandidate) {
  Planes planes(40, 26, 40, 13u);
  planes.filter(5000, -1, table_cleaner);  // no horizontal difference exceeds 5000
  EXPECT_EQ(planes.out, planes.current);
}

}  // namespace
