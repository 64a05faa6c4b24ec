// The four scalar transform kernels: exact bit patterns where the arithmetic fixes them, the rounding
// of a round trip, and that each kernel reads and writes exactly the elements it owns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "filter/kernels.h"
#include "tests/common/float_bits.h"

namespace {

using test::bits_of;
using test::from_bits;
using test::GuardedFloats;

constexpr uint32_t N = COLUMN_LEN;
constexpr uint32_t HALF = HALF_LEN;

constexpr uint32_t H0 = 0x3ef746ea;
constexpr uint32_t H1 = 0x3f5625ef;
constexpr uint32_t H2 = 0x3e6585f8;
constexpr uint32_t H3 = 0xbe0483ee;
constexpr uint32_t MINUS_H0 = 0xbef746ea;
constexpr uint32_t MINUS_H2 = 0xbe6585f8;

// What an output holds before a kernel runs: no kernel computes it, so any survivor is an output the
// kernel failed to write.
constexpr uint32_t UNWRITTEN_BITS = 0x7fc0beef;

// One kernel behind a uniform face. Its input is given as one list of floats: dwt_inverse takes the
// first HALF as the low band and the next HALF as the detail band, dwt_low_rebuild reads the first
// HALF only, the others read all N.
struct Kernel {
  const char* name;
  uint32_t first_inputs;   // floats of the first input array
  uint32_t second_inputs;  // floats of the second (the detail band of dwt_inverse), else 0
  uint32_t outputs;        // floats of output it writes
  void (*run)(const float* first, const float* second, float* out);
};

const Kernel FORWARD{"dwt_forward", N, 0, N,
                     [](const float* x, const float*, float* out) { dwt_forward_fpu(x, N, out); }};
const Kernel INVERSE{"dwt_inverse", HALF, HALF, N, [](const float* low, const float* high, float* out) {
                       dwt_inverse_fpu(low, high, HALF, out);
                     }};
const Kernel ODD_LOW{"dwt_odd_low", N, 0, HALF,
                     [](const float* x, const float*, float* out) { dwt_odd_low_fpu(x, N, out); }};
const Kernel LOW_REBUILD{"dwt_low_rebuild", HALF, 0, N, [](const float* low, const float*, float* out) {
                           dwt_low_rebuild_fpu(low, HALF, out);
                         }};

// Runs a kernel on guarded buffers. The input guards are NaN, so a read outside an input array that
// reaches an output shows there; the output is pre-filled, so an output left unwritten shows, and its
// guards catch a write past it. Returns all N output floats, written or not.
std::vector<float> run_guarded(const Kernel& kernel, const std::vector<float>& in) {
  GuardedFloats first(kernel.first_inputs), second(kernel.second_inputs);
  for (uint32_t i = 0; i < kernel.first_inputs; ++i) first[i] = in[i];
  for (uint32_t i = 0; i < kernel.second_inputs; ++i) second[i] = in[kernel.first_inputs + i];
  GuardedFloats out(N, from_bits(UNWRITTEN_BITS));
  kernel.run(first.data(), second.data(), out.data());
  EXPECT_TRUE(out.guards_intact()) << kernel.name;
  EXPECT_TRUE(first.guards_intact() && second.guards_intact()) << kernel.name << " wrote next to its input";
  return std::vector<float>(out.data(), out.data() + N);
}

struct ImpulseCase {
  const Kernel* kernel;
  uint32_t impulse_at;                   // the input element that is 1.0; all others are 0.0
  std::map<uint32_t, uint32_t> nonzero;  // output index -> bits; every other written output is +0.0
};

class ImpulseTest : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P(ImpulseTest, GivesTheFilterTapsAndZeroElsewhere) {
  const ImpulseCase& c = GetParam();
  std::vector<float> in(N, 0.0f);
  in[c.impulse_at] = 1.0f;
  const std::vector<float> out = run_guarded(*c.kernel, in);

  std::vector<float> expected(N, from_bits(UNWRITTEN_BITS));
  for (uint32_t i = 0; i < c.kernel->outputs; ++i) expected[i] = 0.0f;
  for (const auto& [index, bits] : c.nonzero) expected[index] = from_bits(bits);
  EXPECT_TRUE(test::same_bits(expected.data(), out.data(), N))
      << c.kernel->name << " impulse at " << c.impulse_at;
}

// Together these reach every term of the steps that wrap around the ends of the column. dwt_odd_low
// must leave out[240..479] as it found them: the column filter keeps a detail band there.
INSTANTIATE_TEST_SUITE_P(
    AllKernels, ImpulseTest,
    ::testing::Values(
        ImpulseCase{&FORWARD, 0, {{0, H0}, {239, H2}, {240, H3}, {479, H1}}},
        ImpulseCase{&FORWARD, 1, {{0, H1}, {239, H3}, {240, MINUS_H2}, {479, MINUS_H0}}},
        ImpulseCase{&FORWARD, 478, {{238, H2}, {239, H0}, {478, H1}, {479, H3}}},
        ImpulseCase{&FORWARD, 479, {{238, H3}, {239, H1}, {478, MINUS_H0}, {479, MINUS_H2}}},
        // low[0], low[239], high[0], high[239]
        ImpulseCase{&INVERSE, 0, {{0, H0}, {1, H1}, {2, H2}, {3, H3}}},
        ImpulseCase{&INVERSE, 239, {{478, H0}, {479, H1}, {0, H2}, {1, H3}}},
        ImpulseCase{&INVERSE, 240, {{0, H3}, {1, MINUS_H2}, {2, H1}, {3, MINUS_H0}}},
        ImpulseCase{&INVERSE, 479, {{0, H1}, {1, MINUS_H0}, {478, H3}, {479, MINUS_H2}}},
        ImpulseCase{&LOW_REBUILD, 0, {{1, H0}, {2, H1}, {3, H2}, {4, H3}}},
        ImpulseCase{&LOW_REBUILD, 1, {{3, H0}, {4, H1}, {5, H2}, {6, H3}}},
        ImpulseCase{&LOW_REBUILD, 238, {{477, H0}, {478, H1}, {479, H2}, {0, H3}}},
        ImpulseCase{&LOW_REBUILD, 239, {{479, H0}, {0, H1}, {1, H2}, {2, H3}}},
        ImpulseCase{&ODD_LOW, 0, {{238, H3}, {239, H1}}},
        ImpulseCase{&ODD_LOW, 1, {{0, H0}, {239, H2}}},
        ImpulseCase{&ODD_LOW, 2, {{0, H1}, {239, H3}}},
        ImpulseCase{&ODD_LOW, 477, {{237, H2}, {238, H0}}},
        ImpulseCase{&ODD_LOW, 478, {{237, H3}, {238, H1}}},
        ImpulseCase{&ODD_LOW, 479, {{238, H2}, {239, H0}}}),
    [](const ::testing::TestParamInfo<ImpulseCase>& info) {
      return std::string(info.param.kernel->name) + "_at_" + std::to_string(info.param.impulse_at);
    });

// The filter taps do not sum to exactly sqrt2 and zero in single precision, and the exact sums keep
// that: a constant column has a tiny non-zero detail band.
TEST(DwtForwardFpu, ConstantColumnGivesTheRoundedTapSums) {
  const struct {
    float value;
    uint32_t low_bits, detail_bits;
  } cases[] = {{1.0f, 0x3fb504f3, 0x33000000}, {1000.0f, 0x44b0c6d6, 0x37fa0000}};
  for (const auto& c : cases) {
    const std::vector<float> out = run_guarded(FORWARD, std::vector<float>(N, c.value));
    for (uint32_t k = 0; k < HALF; ++k) {
      ASSERT_EQ(bits_of(out[k]), c.low_bits) << c.value << ": low[" << k << "]";
      ASSERT_EQ(bits_of(out[HALF + k]), c.detail_bits) << c.value << ": detail[" << k << "]";
    }
  }
}

std::vector<float> round_trip(const std::vector<float>& x) {
  std::vector<float> bands(N), back(N);
  dwt_forward_fpu(x.data(), N, bands.data());
  dwt_inverse_fpu(bands.data(), bands.data() + HALF, HALF, back.data());
  return back;
}

// Whole-numbered samples come back slightly off in either direction, so a caller that truncates
// must expect one less now and then.
TEST(DwtRoundTripFpu, RampAndConstantComeBackWithTheirRounding) {
  std::vector<float> ramp(N);
  for (uint32_t i = 0; i < N; ++i) ramp[i] = static_cast<float>(i);
  const std::vector<float> back = round_trip(ramp);
  EXPECT_EQ(bits_of(back[49]), 0x4243ffffu) << test::hex(back[49]);
  EXPECT_LT(back[0], 0.0f);
  EXPECT_NEAR(back[0], -0.0000108f, 0.0000005f);

  const std::vector<float> constant = round_trip(std::vector<float>(N, 1000.0f));
  for (uint32_t i = 0; i < N; ++i) ASSERT_EQ(bits_of(constant[i]), 0x447a0001u) << "sample " << i;
}

TEST(DwtRoundTripFpu, WholeNumberedSamplesComeBackWithinHalfAThousandth) {
  std::vector<std::vector<float>> columns;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::vector<float> x = test::random_floats(N, seed, 0.0f, 4096.0f);
    for (float& v : x) v = std::floor(v);
    columns.push_back(x);
  }
  std::vector<float> extremes(N), top(N, 4095.0f);
  for (uint32_t i = 0; i < N; ++i) extremes[i] = (i / 2) % 2 ? 4095.0f : 0.0f;
  columns.push_back(extremes);
  columns.push_back(top);

  for (size_t c = 0; c < columns.size(); ++c) {
    const std::vector<float> back = round_trip(columns[c]);
    for (uint32_t i = 0; i < N; ++i) {
      ASSERT_LT(std::fabs(back[i] - columns[c][i]), 0.0005f) << "column " << c << ", sample " << i;
    }
  }
}

// The one-sample delay of the rebuild and the one-sample advance of the odd phase cancel; the even
// phase of dwt_forward sees the rebuilt column shifted and does not give the band back.
TEST(DwtLowRebuildFpu, OddPhaseGivesTheLowBandBackAndTheEvenPhaseDoesNot) {
  const std::vector<float> low = test::random_floats(HALF, 11, -3000.0f, 3000.0f);
  std::vector<float> rebuilt(N), odd(HALF), even(N);
  dwt_low_rebuild_fpu(low.data(), HALF, rebuilt.data());
  dwt_odd_low_fpu(rebuilt.data(), N, odd.data());
  dwt_forward_fpu(rebuilt.data(), N, even.data());

  float largest_even_error = 0.0f;
  for (uint32_t k = 0; k < HALF; ++k) {
    // A few units in the last place of the band's largest values: the rounding of two steps.
    ASSERT_NEAR(odd[k], low[k], 0.001f) << "low[" << k << "]";
    largest_even_error = std::fmax(largest_even_error, std::fabs(even[k] - low[k]));
  }
  EXPECT_GT(largest_even_error, 100.0f);
}

}  // namespace
