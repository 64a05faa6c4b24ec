// The eight-lane AVX2 kernels, operation by operation: lane j of every output equals, bit for
// bit, the SSE variant's exact model evaluated on column j, on random blocks of eight columns from
// the checker's seed and on the crafted columns, each crafted column in each lane with random columns
// beside it. The crafted columns make every other order of additions and every other precision show
// at every output, so a lane passes them only by adding exactly as the SSE kernel does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "filter/kernels.h"
#include "tests/common/float_bits.h"
#include "tests/kernels/checker_options.h"
#include "tests/kernels/crafted_inputs.h"
#include "tests/kernels/lane_runner.h"
#include "tests/kernels/random_bits.h"
#include "tests/kernels/random_columns.h"
#include "tests/kernels/suppress_models.h"
#include "tests/kernels/transform_models.h"

namespace checker {
namespace {

using test::from_bits;

constexpr uint32_t RANDOM_BLOCKS = 12;
constexpr float A = 400.0f, B = 300.0f, C = 800.0f;  // the limits column_filter passes
const float JUST_BELOW_400 = from_bits(0x43c7ffff);  // 399.99997

// Eight random columns of the kinds of random_columns.h, a different kind in neighbouring lanes.
LaneColumns random_lanes(RandomBits& bits, uint32_t count, uint32_t r) {
  LaneColumns columns(LANES);
  for (uint32_t lane = 0; lane < LANES; ++lane) columns[lane] = random_column(bits, count, r + lane);
  return columns;
}

// The layouts of a call, cycled so that every pairing of input and output layout and both guard
// pages come round.
struct CallLayout {
  LaneLayout in, out;
  bool at_start;
};
CallLayout call_layout(uint32_t r) {
  return {LANE_LAYOUTS[r % LANE_LAYOUT_COUNT], LANE_LAYOUTS[r / LANE_LAYOUT_COUNT % LANE_LAYOUT_COUNT],
          r / (LANE_LAYOUT_COUNT * LANE_LAYOUT_COUNT) % 2 == 0};
}

class LaneTransform : public ::testing::TestWithParam<Transform> {
 protected:
  void SetUp() override { require_avx2(); }
  Transform op() const { return GetParam(); }
  const TransformModel& model() const { return transform_model(op(), VARIANT_SSE); }
};

TEST_P(LaneTransform, EveryLaneFollowsTheSseModelOnRandomBlocks) {
  uint32_t call = 0;
  for (uint32_t n : model().lengths) {
    const std::vector<OutputSum> sums = model().outputs(n);
    for (uint32_t r = 0; r < RANDOM_BLOCKS; ++r, ++call) {
      RandomBits bits(case_seed(checker_seed(), 500 + static_cast<uint64_t>(op()), n, r));
      const LaneColumns in = random_lanes(bits, input_count(op(), n), r);
      const std::string what = "random block " + std::to_string(r) + " (" + seed_note() + ")";
      const CallLayout layout = call_layout(call);
      const LaneColumns out = run_lane_transform(op(), n, in, layout.in, layout.out, layout.at_start, what);
      ASSERT_TRUE(lanes_follow_model(op(), n, sums, in, out)) << model().kernel << " model, n = " << n << ", " << what;
    }
  }
}

TEST_P(LaneTransform, EveryLaneFollowsTheSseModelOnCraftedColumns) {
  uint32_t call = 0;
  for (uint32_t n : model().lengths) {
    const std::vector<OutputSum> sums = model().outputs(n);
    const std::vector<CraftedInput> crafted = crafted_inputs(op(), n, sums);
    ASSERT_FALSE(crafted.empty());
    for (size_t c = 0; c < crafted.size(); ++c) {
      for (uint32_t lane = 0; lane < LANES; ++lane, ++call) {
        RandomBits bits(case_seed(checker_seed(), 510 + static_cast<uint64_t>(op()), n, call));
        LaneColumns in = random_lanes(bits, input_count(op(), n), call);
        in[lane] = crafted[c].values;
        const std::string what =
            crafted[c].name + " in lane " + std::to_string(lane) + ", random columns beside it (" + seed_note() + ")";
        const CallLayout layout = call_layout(call);
        const LaneColumns out = run_lane_transform(op(), n, in, layout.in, layout.out, layout.at_start, what);
        ASSERT_TRUE(lanes_follow_model(op(), n, sums, in, out))
            << model().kernel << " model, n = " << n << ", " << what;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(avx2, LaneTransform, ::testing::ValuesIn(TRANSFORMS),
                         [](const auto& info) { return std::string(operation_name(info.param)); });

// --- The suppression ---------------------------------------------------------------------------------

// Mostly alternating, magnitudes from 1 to 450 around the limits, so that many windows come close to
// qualifying; `zero_percent` of the entries +0.0 or -0.0.
std::vector<float> random_band(RandomBits& bits, uint32_t count, uint32_t zero_percent) {
  std::vector<float> band(count);
  bool negative = bits.coin();
  for (float& v : band) {
    if (bits.below(100) < 85) negative = !negative;
    const float magnitude = static_cast<float>(1.0 + 449.0 * bits.below(1u << 24) / 16777216.0);
    v = negative ? -magnitude : magnitude;
    if (bits.below(100) < zero_percent) v = bits.coin() ? 0.0f : -0.0f;
  }
  return band;
}

LaneColumns random_bands(RandomBits& bits, uint32_t count, uint32_t zero_percent) {
  LaneColumns bands(LANES);
  for (std::vector<float>& band : bands) band = random_band(bits, count, zero_percent);
  return bands;
}

LaneColumns suppressed_by_model(const LaneColumns& bands, float a, float b, float c) {
  LaneColumns expected(LANES);
  for (uint32_t lane = 0; lane < LANES; ++lane)
    expected[lane] = suppress_model(VARIANT_SSE).suppress(bands[lane], a, b, c);
  return expected;
}

std::vector<float> alternating_run(uint32_t count, uint32_t start, uint32_t length, float first, float second) {
  std::vector<float> d(count, 0.0f);
  for (uint32_t i = 0; i < length; ++i) d[start + i] = i % 2 ? second : first;
  return d;
}

std::vector<float> band_of(uint32_t count, std::vector<float> values) {
  values.resize(count, 0.0f);
  return values;
}

struct CraftedBand {
  std::string name;
  std::vector<float> band;
};

// Bands whose outcome turns on a rule of the SSE kernel: the sign bit of a zero (+0.0 counts as
// positive, -0.0 as negative, and a run of zeros with alternating sign bits is a window like any
// other), strict limits, the rounding of a difference to single precision, and the ends of the band,
// where only one of the two tests looks.
std::vector<CraftedBand> crafted_bands() {
  std::vector<CraftedBand> bands;
  for (uint32_t length = 4; length <= 8; ++length) {
    for (float first : {100.0f, -100.0f}) {
      bands.push_back({"run of " + std::to_string(length) + " from " + std::to_string(first),
                       alternating_run(240, 10, length, first, -first)});
    }
  }
  bands.push_back({"run just below 400", alternating_run(240, 10, 8, JUST_BELOW_400, -JUST_BELOW_400)});
  bands.push_back({"run of 400", alternating_run(240, 10, 8, 400.0f, -400.0f)});
  bands.push_back({"unequal magnitudes", alternating_run(240, 10, 8, 0.75f, -5.0f)});
  bands.push_back({"distance 4 rounds to the limit", band_of(240, {0.000001f, -1.0f, 1.0f, -1.0f, 400.0f})});
  bands.push_back({"distance 4 below the limit", band_of(240, {0.000001f, -1.0f, 1.0f, -1.0f, JUST_BELOW_400})});
  bands.push_back({"distance 2 at the limit", band_of(240, {100.0f, -100.0f, 400.0f, -100.0f, 100.0f})});
  bands.push_back({"adjacent at the limit", band_of(240, {300.0f, -500.0f, 300.0f, -100.0f, 300.0f})});
  bands.push_back({"-0.0 in a window", band_of(240, {100.0f, -0.0f, 100.0f, -100.0f, 100.0f})});
  bands.push_back({"+0.0 in a window", band_of(240, {100.0f, -100.0f, 100.0f, 0.0f, 100.0f})});
  bands.push_back({"zeros of alternating sign bits", alternating_run(240, 20, 12, 0.0f, -0.0f)});
  bands.push_back({"a band of -0.0", std::vector<float>(240, -0.0f)});
  bands.push_back({"run of 12 at the start", alternating_run(240, 0, 12, 100.0f, -100.0f)});
  bands.push_back({"run of 12 at the end", alternating_run(240, 228, 12, 100.0f, -100.0f)});
  std::vector<float> across_the_end = alternating_run(240, 236, 4, -100.0f, 100.0f);
  across_the_end[0] = -100.0f;
  bands.push_back({"no wrap-around", across_the_end});
  return bands;
}

class LaneSuppress : public ::testing::Test {
 protected:
  void SetUp() override { require_avx2(); }
};

TEST_F(LaneSuppress, EveryLaneFollowsTheSseModelOnRandomBands) {
  uint32_t r = 0;
  for (uint32_t count : suppress_model(VARIANT_SSE).counts) {
    for (uint32_t zero_percent : {0u, 15u}) {
      for (uint32_t round = 0; round < 6; ++round, ++r) {
        RandomBits bits(case_seed(checker_seed(), 520, count, r));
        const LaneColumns bands = random_bands(bits, count, zero_percent);
        const std::string what =
            "random bands " + std::to_string(r) + " (" + std::to_string(zero_percent) + "% zeros, " + seed_note() + ")";
        const LaneColumns out = run_lane_suppress(bands, A, B, C, LANE_LAYOUTS[r % LANE_LAYOUT_COUNT],
                                                  r / LANE_LAYOUT_COUNT % 2 == 0, what);
        ASSERT_TRUE(lanes_equal(bands, suppressed_by_model(bands, A, B, C), out)) << what;
      }
    }
  }
}

TEST_F(LaneSuppress, EveryLaneFollowsTheSseModelOnCraftedBands) {
  uint32_t r = 0;
  for (const CraftedBand& crafted : crafted_bands()) {
    for (uint32_t lane = 0; lane < LANES; ++lane, ++r) {
      RandomBits bits(case_seed(checker_seed(), 521, r));
      LaneColumns bands = random_bands(bits, static_cast<uint32_t>(crafted.band.size()), 10);
      bands[lane] = crafted.band;
      const std::string what = crafted.name + " in lane " + std::to_string(lane) + " (" + seed_note() + ")";
      const LaneColumns out =
          run_lane_suppress(bands, A, B, C, LANE_LAYOUTS[r % LANE_LAYOUT_COUNT], r / LANE_LAYOUT_COUNT % 2 == 0, what);
      ASSERT_TRUE(lanes_equal(bands, suppressed_by_model(bands, A, B, C), out)) << what;
    }
  }
}

// Other limits, among them some that are not positive: no window is close then.
TEST_F(LaneSuppress, TakesItsLimitsFromTheArguments) {
  const float limits[][3] = {{150.0f, 450.0f, 300.0f}, {1e-30f, 1e30f, 1e30f},  {0.0f, 300.0f, 800.0f},
                             {-0.0f, 1e30f, 1e30f},    {-400.0f, 1e30f, 1e30f}, {1e30f, 1e30f, 1e30f}};
  uint32_t r = 0;
  for (const auto& l : limits) {
    for (uint32_t round = 0; round < 3; ++round, ++r) {
      RandomBits bits(case_seed(checker_seed(), 522, r));
      const LaneColumns bands = random_bands(bits, HALF_LEN, 10);
      const std::string what = "limits " + std::to_string(l[0]) + ", " + std::to_string(l[1]) + ", " +
                               std::to_string(l[2]) + ", random bands " + std::to_string(r) + " (" + seed_note() + ")";
      const LaneColumns out =
          run_lane_suppress(bands, l[0], l[1], l[2], LANE_LAYOUTS[r % LANE_LAYOUT_COUNT], true, what);
      ASSERT_TRUE(lanes_equal(bands, suppressed_by_model(bands, l[0], l[1], l[2]), out)) << what;
    }
  }
}

}  // namespace
}  // namespace checker
