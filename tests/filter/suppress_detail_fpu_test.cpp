// The scalar detail suppression with the column filter's limits (400, 300, 800): which coefficients
// of short alternating runs become +0.0, how each limit and sign condition decides, and that the
// kernel touches nothing but the detail band and its scratch in line0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "tests/common/float_bits.h"

namespace {

using test::bits_of;
using test::from_bits;

const float JUST_BELOW_400 = from_bits(0x43c7ffff);  // 399.99997
constexpr uint32_t SCRATCH_SENTINEL_BITS = 0x7fc0f00d;

struct SuppressCase {
  std::string name;
  uint32_t count;
  std::vector<float> detail;  // the detail band on entry; missing entries up to count are +0.0
  std::set<uint32_t> zeroed;  // positions expected to become +0.0; all others keep their bits
};

// first, -first, first, ...: an alternating run of `length` values from `start`, +0.0 before it.
std::vector<float> alternating_run(uint32_t start, uint32_t length, float first) {
  std::vector<float> d(start + length, 0.0f);
  for (uint32_t i = 0; i < length; ++i) d[start + i] = i % 2 ? -first : first;
  return d;
}

std::set<uint32_t> range(uint32_t first, uint32_t last) {
  std::set<uint32_t> s;
  for (uint32_t i = first; i <= last; ++i) s.insert(i);
  return s;
}

class SuppressDetailFpu : public ::testing::TestWithParam<SuppressCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(work_buffers_allocate()); }
  void TearDown() override { work_buffers_release(); }
};

TEST_P(SuppressDetailFpu, ZeroesExactlyTheExpectedPositions) {
  const SuppressCase& c = GetParam();
  ASSERT_LE(c.detail.size(), c.count);

  // The low band holds values a careless kernel would trip over; it must come back bit for bit.
  const std::vector<float> low = test::random_floats(c.count, 5, -500.0f, 500.0f);
  std::vector<float> detail(c.count, 0.0f);
  for (size_t i = 0; i < c.detail.size(); ++i) detail[i] = c.detail[i];
  test::GuardedFloats line(2 * c.count);
  for (uint32_t i = 0; i < c.count; ++i) line[i] = low[i], line[c.count + i] = detail[i];
  for (uint32_t i = 0; i < COLUMN_LEN; ++i) line0[i] = from_bits(SCRATCH_SENTINEL_BITS);

  suppress_detail_fpu(c.count, line.data(), 400.0f, 300.0f, 800.0f);

  std::vector<float> expected = detail;
  for (uint32_t position : c.zeroed) expected[position] = 0.0f;
  EXPECT_TRUE(test::same_bits(expected.data(), line.data() + c.count, c.count)) << "detail band";
  EXPECT_TRUE(test::same_bits(low.data(), line.data(), c.count)) << "low band";
  EXPECT_TRUE(line.guards_intact());
  EXPECT_TRUE(test::same_bits(expected.data(), line0, c.count)) << "line0 afterwards";
  for (uint32_t i = c.count; i < COLUMN_LEN; ++i) {
    ASSERT_EQ(bits_of(line0[i]), SCRATCH_SENTINEL_BITS) << "line0[" << i << "] is beyond the scratch";
  }
}

std::vector<SuppressCase> run_lengths() {
  // A run at 10..9+L: the forward test clears 10..5+L, the backward test 14..9+L.
  const std::set<uint32_t> zeroed_by_length[] = {
      {}, {10, 14}, {10, 11, 14, 15}, {10, 11, 12, 14, 15, 16}, range(10, 17)};
  std::vector<SuppressCase> cases;
  for (uint32_t length = 4; length <= 8; ++length) {
    for (float first : {100.0f, -100.0f}) {
      cases.push_back({"run_of_" + std::to_string(length) + (first > 0 ? "_up" : "_down"), 240,
                       alternating_run(10, length, first), zeroed_by_length[length - 4]});
    }
  }
  cases.push_back({"run_of_12", 240, alternating_run(10, 12, 100.0f), range(10, 21)});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(AlternatingRuns, SuppressDetailFpu, ::testing::ValuesIn(run_lengths()),
                         [](const auto& info) { return info.param.name; });

// Every magnitude test is strict and compares the difference rounded to single precision.
INSTANTIATE_TEST_SUITE_P(
    Limits, SuppressDetailFpu,
    ::testing::Values(
        // Adjacent pairs of the run differ by 2m: below 800 for m = 399.99997, exactly 800 for 400.
        SuppressCase{"run_just_below_400", 240, alternating_run(10, 8, JUST_BELOW_400), range(10, 17)},
        SuppressCase{"run_of_400", 240, alternating_run(10, 8, 400.0f), {}},
        // 0.000001 - 400 rounds to -400 in single precision, which is not below 400.
        SuppressCase{"distance_4_rounds_to_the_limit", 8, {0.000001f, -1.0f, 1.0f, -1.0f, 400.0f}, {}},
        SuppressCase{"distance_4_below_the_limit", 8, {0.000001f, -1.0f, 1.0f, -1.0f, JUST_BELOW_400}, {0}},
        SuppressCase{"distance_2_at_the_limit", 8, {100.0f, -100.0f, 400.0f, -100.0f, 100.0f}, {}},
        SuppressCase{"distance_2_below_the_limit", 8,
                     {100.0f, -100.0f, JUST_BELOW_400, -100.0f, 100.0f}, {0, 4}},
        // Position 0 meets its neighbour at 800, position 4 meets -100 at 400.
        SuppressCase{"adjacent_at_the_limit", 8, {300.0f, -500.0f, 300.0f, -100.0f, 300.0f}, {4}}),
    [](const auto& info) { return info.param.name; });

// A zero of either sign satisfies no sign condition, wherever it sits in the window.
std::vector<SuppressCase> zeros_in_a_window() {
  std::vector<SuppressCase> cases;
  for (uint32_t at = 0; at < 5; ++at) {
    for (float zero : {0.0f, -0.0f}) {
      std::vector<float> d = alternating_run(0, 5, 100.0f);
      d[at] = zero;
      const std::string name = std::string(std::signbit(zero) ? "minus" : "plus") + "_zero_at_";
      cases.push_back({name + std::to_string(at), 8, d, {}});
    }
  }
  cases.push_back({"all_plus_zero", 240, std::vector<float>(240, 0.0f), {}});
  cases.push_back({"all_minus_zero", 240, std::vector<float>(240, -0.0f), {}});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Zeros, SuppressDetailFpu, ::testing::ValuesIn(zeros_in_a_window()),
                         [](const auto& info) { return info.param.name; });

std::vector<SuppressCase> edges() {
  std::vector<float> top_run = alternating_run(235, 5, 100.0f);
  // 236..239 and 0 alternate around the end of the band, but the band is not periodic: neither the
  // forward window from 236 nor the backward window up to 0 exists.
  std::vector<float> across_the_end = alternating_run(236, 4, -100.0f);
  across_the_end[0] = -100.0f;
  return {
      {"run_at_the_start", 240, alternating_run(0, 5, 100.0f), {0, 4}},
      {"run_at_the_end", 240, top_run, {235, 239}},
      {"no_wrap_around", 240, across_the_end, {}},
      // Only positions 0..count-5 have a forward window and count-4.. a backward one.
      {"count_4_is_left_alone", 4, alternating_run(0, 4, 100.0f), {}},
      {"count_5", 5, alternating_run(0, 5, 100.0f), {0, 4}},
      {"count_6", 6, alternating_run(0, 6, -100.0f), {0, 1, 4, 5}},
      {"count_480", 480, alternating_run(470, 10, 100.0f), range(470, 479)},
  };
}
INSTANTIATE_TEST_SUITE_P(Edges, SuppressDetailFpu, ::testing::ValuesIn(edges()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
