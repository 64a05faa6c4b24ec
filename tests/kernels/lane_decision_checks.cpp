// The sixteen-lane AVX2 decider against the portable one (decide_plane_block): on planes against
// guard pages, every sample of the output plane the same after the decisions of every block of a
// frame, whole blocks and the short last one, at thresholds that replace every sample (0, negative),
// some (100) or almost none (large), with candidates anywhere in and far beyond the 16-bit range,
// 2^31 in magnitude and beyond among them, where the 32-bit truncation does not hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filter/column_filter.h"
#include "filter/replacement_rule.h"
#include "simd/decide_block_avx2.h"
#include "tests/kernels/checker_options.h"
#include "tests/kernels/guarded_memory.h"
#include "tests/kernels/lane_runner.h"
#include "tests/kernels/random_bits.h"

namespace checker {
namespace {

constexpr int16_t UNWRITTEN = -12345;  // what the output plane holds before the decisions

// A plane of 16-bit samples in a guarded array of floats, its last sample (or its first) against the
// guard page.
class GuardedPlane {
 public:
  GuardedPlane(const char* name, size_t samples, bool at_start)
      : samples_(samples), array_(name, static_cast<uint32_t>((samples + 1) / 2), Placement{at_start, 0}) {
    // An odd count leaves half a float beside the guard page: the plane takes the half next to it.
    offset_ = at_start ? 0 : samples % 2;
  }
  int16_t* data() const { return reinterpret_cast<int16_t*>(array_.data()) + offset_; }
  std::vector<int16_t> values() const { return std::vector<int16_t>(data(), data() + samples_); }
  void fill(const std::vector<int16_t>& values) { std::memcpy(data(), values.data(), samples_ * sizeof(int16_t)); }
  void set_read_only(bool read_only) { array_.set_read_only(read_only); }

 private:
  size_t samples_;
  GuardedArray array_;
  size_t offset_;
};

// Candidates of one block, rows of sixteen on a 32-byte boundary.
struct Candidates {
  alignas(32) float rows[COLUMN_LEN][COLUMN_BLOCK];
};

struct Thresholds {
  int16_t th2d, th3d;
};
constexpr Thresholds THRESHOLDS[] = {{0, 0},   {-1, -1},       {-32768, 7}, {100, 100}, {100, 0},
                                     {3, 100}, {32767, 32767}, {20000, 1},  {40, -5}};
constexpr uint32_t THRESHOLD_COUNT = sizeof THRESHOLDS / sizeof THRESHOLDS[0];

// Samples near one another, so that small thresholds both hold and fail, or anywhere in the 16-bit
// range, with the two extremes often, where magnitudes reach 65535.
int16_t random_sample(RandomBits& bits, bool wide) {
  if (!wide) return static_cast<int16_t>(1000 + static_cast<int32_t>(bits.below(401)) - 200);
  switch (bits.below(4)) {
    case 0:
      return INT16_MIN;
    case 1:
      return INT16_MAX;
    default:
      return static_cast<int16_t>(static_cast<uint16_t>(bits.next()));
  }
}

// Candidates of every kind the conversion meets: fractions of either sign near the samples, beyond
// the 16-bit range where the low bits wrap, just below 2^31, exactly -2^31 and 2^31, and beyond 2^31
// up to 2^62, where only the 64-bit truncation gives the low bits.
float random_candidate(RandomBits& bits) {
  switch (bits.below(12)) {
    case 0:
      return bits.in_binade(bits.coin(), 31 + static_cast<int>(bits.below(32)));
    case 1:
      return bits.coin() ? 2147483648.0f : -2147483648.0f;
    case 2:
      return bits.coin() ? 2147483520.0f : -2147483520.0f;  // the floats nearest 2^31 below it
    case 3:
      return bits.in_binade(bits.coin(), 15 + static_cast<int>(bits.below(16)));
    case 4:
      return (bits.coin() ? 1.0f : -1.0f) * static_cast<float>(bits.below(1000)) / 1000.0f;
    default:
      return static_cast<float>(static_cast<int32_t>(bits.below(4001))) + static_cast<float>(bits.below(256)) / 256.0f -
             500.0f;
  }
}

class LaneDecisions : public ::testing::Test {
 protected:
  void SetUp() override { require_avx2(); }

  // Every block of a w x h frame decided by both deciders on the same candidates; the output planes
  // compared sample by sample, outside the decided columns too.
  void check(uint64_t seed, int32_t w, int32_t h, Thresholds t, bool at_start) {
    RandomBits bits(seed);
    const int32_t pitch = w + static_cast<int32_t>(bits.below(4)) * 3;
    const size_t samples = static_cast<size_t>(pitch) * h;
    const bool wide = bits.below(3) == 0;
    const std::string what = std::to_string(w) + "x" + std::to_string(h) + " frame (pitch " + std::to_string(pitch) +
                             "), thresholds " + std::to_string(t.th2d) + " and " + std::to_string(t.th3d) +
                             (wide ? ", samples anywhere" : ", samples near 1000") +
                             (at_start ? ", planes after" : ", planes before") + " a guard page (" + seed_note() + ")";
    GuardedPlane current("current", samples, at_start), prev("prev", samples, at_start),
        next("next", samples, at_start), out("out", samples, at_start);
    for (GuardedPlane* plane : {&current, &prev, &next}) {
      std::vector<int16_t> values(samples);
      for (int16_t& v : values) v = random_sample(bits, wide);
      plane->fill(values);
      plane->set_read_only(true);
    }
    const luma_planes planes{current.data(), prev.data(), next.data(), out.data(), pitch, w, h};
    const auto candidates = std::make_unique<Candidates>();
    const replacement_floors floors = floors_for(t.th2d, t.th3d);
    std::vector<int16_t> expected(samples, UNWRITTEN);
    out.fill(expected);
    for (int32_t c0 = 1; c0 < w - 1; c0 += COLUMN_BLOCK) {
      const int32_t count = w - 1 - c0 < COLUMN_BLOCK ? w - 1 - c0 : COLUMN_BLOCK;
      for (int32_t r = 0; r < h; ++r) {
        for (float& c : candidates->rows[r]) c = random_candidate(bits);
      }
      const luma_planes portable{planes.current, planes.prev, planes.next, expected.data(), pitch, w, h};
      decide_plane_block(portable, candidates->rows, h, c0, count, floors);
      const FaultContext context("decide_block_avx2, columns " + std::to_string(c0) + " to " +
                                 std::to_string(c0 + count - 1) + " of a " + what);
      decide_block_avx2(planes, candidates->rows, h, c0, count, floors);
    }
    const std::vector<int16_t> got = out.values();
    for (size_t i = 0; i < samples; ++i) {
      if (got[i] == expected[i]) continue;
      ADD_FAILURE() << what << ": first difference at row " << i / pitch << ", column " << i % pitch << ": portable "
                    << expected[i] << ", AVX2 " << got[i];
      return;
    }
  }
};

TEST_F(LaneDecisions, EveryWidthUpToThreeBlocks) {
  for (int32_t w = 3; w <= 50; ++w) {
    for (uint32_t round = 0; round < 4; ++round) {
      RandomBits pick(case_seed(checker_seed(), 560, static_cast<uint64_t>(w), round));
      const int32_t h = 1 + static_cast<int32_t>(pick.below(12));
      check(pick.next(), w, h, THRESHOLDS[(static_cast<uint32_t>(w) + round) % THRESHOLD_COUNT], round % 2 == 0);
      if (HasFailure()) return;
    }
  }
}

TEST_F(LaneDecisions, EveryThresholdPairOnWideAndTallFrames) {
  uint32_t r = 0;
  for (const Thresholds& t : THRESHOLDS) {
    for (int32_t w : {18, 720, 721, 1919}) {
      const int32_t h = w > 720 ? 5 : static_cast<int32_t>(COLUMN_LEN);
      check(case_seed(checker_seed(), 561, r), w, h, t, r % 2 == 1);
      ++r;
      if (HasFailure()) return;
    }
  }
}

// Rows where every candidate is taken (thresholds 0 and negative) and lies beyond 2^31: each is
// converted through the 64-bit truncation, whose low 16 bits differ from the 32-bit one's.
TEST_F(LaneDecisions, CandidatesBeyondTwoToTheThirtyOneTakenEverywhere) {
  constexpr int32_t w = 35, h = 3;
  std::vector<int16_t> current(w * h), prev(w * h), next(w * h);
  for (size_t i = 0; i < current.size(); ++i) {
    current[i] = static_cast<int16_t>(i % 2 == 0 ? 100 : -100);
    prev[i] = 0;
    next[i] = 0;
  }
  const auto candidates = std::make_unique<Candidates>();
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t j = 0; j < COLUMN_BLOCK; ++j) {
      // 2^31 + 2^25 (j + 1) + 256 (r + 1) (exact in a float), and its negative in the last row.
      const float magnitude =
          2147483648.0f + 65536.0f * static_cast<float>(j + 1) * 512.0f + 256.0f * static_cast<float>(r + 1);
      candidates->rows[r][j] = r == h - 1 ? -magnitude : magnitude;
    }
  }
  for (const Thresholds& t : {Thresholds{0, 0}, Thresholds{-1, -1}}) {
    for (int32_t c0 : {1, 17, 33}) {
      const int32_t count = w - 1 - c0 < COLUMN_BLOCK ? w - 1 - c0 : COLUMN_BLOCK;
      std::vector<int16_t> expected(w * h, UNWRITTEN), got(w * h, UNWRITTEN);
      const replacement_floors floors = floors_for(t.th2d, t.th3d);
      decide_plane_block({current.data(), prev.data(), next.data(), expected.data(), w, w, h}, candidates->rows, h, c0,
                         count, floors);
      decide_block_avx2({current.data(), prev.data(), next.data(), got.data(), w, w, h}, candidates->rows, h, c0, count,
                        floors);
      EXPECT_EQ(got, expected) << "block at column " << c0 << ", thresholds " << t.th2d;
      for (int32_t r = 0; r < h; ++r) {
        for (int32_t j = 0; j < count; ++j) {
          EXPECT_EQ(got[r * w + c0 + j], candidate_to_luma(candidates->rows[r][j]))
              << "row " << r << ", column " << c0 + j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace checker
