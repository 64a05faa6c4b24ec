// The 3DNow! transform kernels: exact results where the rounding order fixes them, the periodic wrap,
// guard zones around every buffer, and agreement with the x87 reference on random input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "filter/kernels.h"
#include "tests/common/float_bits.h"
#include "tests/threednow/has_3dnow.h"

namespace {

using test::bits_of;
using test::from_bits;
using test::GuardedFloats;
using test::hex;
using test::same_bits;

constexpr uint32_t H0 = 0x3ef746ea, H1 = 0x3f5625ef, H2 = 0x3e6585f8, H3 = 0xbe0483ee;
constexpr uint32_t NEG_H0 = 0xbef746ea, NEG_H2 = 0xbe6585f8;

// Outputs a kernel has not written keep this value (a quiet NaN no kernel computes).
constexpr uint32_t UNWRITTEN = 0x7fc0beef;

// n expected outputs: zero except at the given indices, which hold the given bit patterns.
std::vector<float> zeros_except(size_t n, const std::map<size_t, uint32_t>& bits) {
  std::vector<float> v(n, 0.0f);
  for (const auto& [index, pattern] : bits) v[index] = from_bits(pattern);
  return v;
}

using Dwt3DNow = test::ThreeDNowTest;

// One sample of 1.0, the rest 0.0: each output is a single product with 1.0, so the results are the
// coefficients themselves. Samples 0, 1, 478 and 479 are the ones the wrap-around step reads.
struct ForwardImpulse {
  size_t sample;
  std::map<size_t, uint32_t> outputs;
};

const ForwardImpulse FORWARD_IMPULSES[] = {
    {0, {{0, H0}, {239, H2}, {240, H3}, {479, H1}}},
    {1, {{0, H1}, {239, H3}, {240, NEG_H2}, {479, NEG_H0}}},
    {100, {{49, H2}, {50, H0}, {289, H1}, {290, H3}}},
    {478, {{238, H2}, {239, H0}, {478, H1}, {479, H3}}},
    {479, {{238, H3}, {239, H1}, {478, NEG_H0}, {479, NEG_H2}}},
};

TEST_F(Dwt3DNow, ForwardImpulsesGiveTheTapsWithWrapAround) {
  for (const auto& c : FORWARD_IMPULSES) {
    SCOPED_TRACE(testing::Message() << "x[" << c.sample << "] = 1");
    // Reading a guard (a NaN) would spoil an output; writing one is caught by guards_intact.
    GuardedFloats x(COLUMN_LEN, 0.0f);
    GuardedFloats out(COLUMN_LEN, from_bits(UNWRITTEN));
    x[c.sample] = 1.0f;
    dwt_forward_3dnow(x.data(), COLUMN_LEN, out.data());
    const auto expected = zeros_except(COLUMN_LEN, c.outputs);
    EXPECT_TRUE(same_bits(expected.data(), out.data(), COLUMN_LEN));
    EXPECT_TRUE(out.guards_intact());
    EXPECT_TRUE(x.guards_intact());
  }
}

// With every product and sum rounded to single precision the detail band of a constant column does
// not cancel to zero, and the low band is one unit lower than the x87 kernel's for 1000.0.
struct ConstantColumn {
  float sample;
  uint32_t low_bits;
  uint32_t detail_bits;
};

const ConstantColumn CONSTANT_COLUMNS[] = {
    {1.0f, 0x3fb504f3, 0x33800000},     // sqrt(2); 2^-24
    {1000.0f, 0x44b0c6d5, 0x38000000},  // 1414.2135; 2^-15
};

TEST_F(Dwt3DNow, ForwardOfAConstantColumn) {
  for (const auto& c : CONSTANT_COLUMNS) {
    SCOPED_TRACE(testing::Message() << "every sample " << c.sample);
    GuardedFloats x(COLUMN_LEN, c.sample);
    GuardedFloats out(COLUMN_LEN, from_bits(UNWRITTEN));
    dwt_forward_3dnow(x.data(), COLUMN_LEN, out.data());
    std::vector<float> expected(COLUMN_LEN, from_bits(c.low_bits));
    for (size_t i = HALF_LEN; i < COLUMN_LEN; ++i) expected[i] = from_bits(c.detail_bits);
    EXPECT_TRUE(same_bits(expected.data(), out.data(), COLUMN_LEN));
    EXPECT_TRUE(out.guards_intact());
  }
}

// One band value of 1.0, the rest 0.0, with both bands in one line as column_filter passes them.
// low[239] and high[239] are the values the wrap-around first step reads.
struct InverseImpulse {
  size_t line_index;  // 0..239 low band, 240..479 detail band
  std::map<size_t, uint32_t> samples;
};

const InverseImpulse INVERSE_IMPULSES[] = {
    {0, {{0, H0}, {1, H1}, {2, H2}, {3, H3}}},
    {239, {{0, H2}, {1, H3}, {478, H0}, {479, H1}}},
    {240, {{0, H3}, {1, NEG_H2}, {2, H1}, {3, NEG_H0}}},
    {479, {{0, H1}, {1, NEG_H0}, {478, H3}, {479, NEG_H2}}},
    {300, {{120, H3}, {121, NEG_H2}, {122, H1}, {123, NEG_H0}}},
};

TEST_F(Dwt3DNow, InverseImpulsesGiveTheTapsWithWrapAround) {
  for (const auto& c : INVERSE_IMPULSES) {
    SCOPED_TRACE(testing::Message() << "line[" << c.line_index << "] = 1");
    GuardedFloats line(COLUMN_LEN, 0.0f);
    GuardedFloats out(COLUMN_LEN, from_bits(UNWRITTEN));
    line[c.line_index] = 1.0f;
    dwt_inverse_3dnow(line.data(), line.data() + HALF_LEN, HALF_LEN, out.data());
    const auto expected = zeros_except(COLUMN_LEN, c.samples);
    EXPECT_TRUE(same_bits(expected.data(), out.data(), COLUMN_LEN));
    EXPECT_TRUE(out.guards_intact());
    EXPECT_TRUE(line.guards_intact());
  }
}

std::vector<float> round_trip(const std::vector<float>& x) {
  std::vector<float> bands(COLUMN_LEN), back(COLUMN_LEN);
  dwt_forward_3dnow(x.data(), COLUMN_LEN, bands.data());
  dwt_inverse_3dnow(bands.data(), bands.data() + HALF_LEN, HALF_LEN, back.data());
  return back;
}

// Whole-numbered samples come back only up to rounding, on either side: truncation toward zero can
// then lose one.
TEST_F(Dwt3DNow, InverseOfForwardIsExactOnlyUpToRounding) {
  const auto constant = round_trip(std::vector<float>(COLUMN_LEN, 1000.0f));
  std::vector<float> expected(COLUMN_LEN);
  for (size_t i = 0; i < COLUMN_LEN; ++i) expected[i] = from_bits(i % 2 == 0 ? 0x4479fffe : 0x447a0000);
  EXPECT_TRUE(same_bits(expected.data(), constant.data(), COLUMN_LEN)) << "constant 1000.0";

  std::vector<float> ramp(COLUMN_LEN);
  for (size_t i = 0; i < COLUMN_LEN; ++i) ramp[i] = static_cast<float>(i);
  const auto back = round_trip(ramp);
  EXPECT_EQ(bits_of(back[1]), 0x3f7fff00u) << hex(back[1]);  // 0.99998474
  for (size_t i = 0; i < COLUMN_LEN; ++i) {
    EXPECT_NEAR(back[i], ramp[i], 0.001f) << "sample " << i;
  }
}

// The four taps of each output. The forward kernel adds x[2k]*t0 + x[2k+2]*t2, then x[2k+1]*t1, then
// x[2k+3]*t3; the inverse kernel adds low[k]*t0 + high[k]*t1, then low[k-1]*t2, then high[k-1]*t3.
constexpr uint32_t LOW_TAPS[4] = {H0, H1, H2, H3};
constexpr uint32_t DETAIL_TAPS[4] = {H3, NEG_H2, H1, NEG_H0};
constexpr uint32_t EVEN_TAPS[4] = {H0, H3, H2, H1};
constexpr uint32_t ODD_TAPS[4] = {H1, NEG_H2, H3, NEG_H0};

// Single-precision arithmetic, each result rounded through memory (on x87 the 53-bit intermediate
// then rounds once more, which cannot change a sum or product of two floats).
float mul(float a, float b) {
  volatile float r = a * b;
  return r;
}
float add(float a, float b) {
  volatile float r = a + b;
  return r;
}

// ((v[a]*t[a] + v[b]*t[b]) + v[c]*t[c]) + v[d]*t[d] for order = {a, b, c, d}.
float model_output(const float v[4], const uint32_t taps[4], const int order[4]) {
  float s = add(mul(v[order[0]], from_bits(taps[order[0]])), mul(v[order[1]], from_bits(taps[order[1]])));
  s = add(s, mul(v[order[2]], from_bits(taps[order[2]])));
  return add(s, mul(v[order[3]], from_bits(taps[order[3]])));
}

// The sum of the magnitudes of the four terms: what the rounding error scales with.
double term_magnitude(const float v[4], const uint32_t taps[4]) {
  double sum = 0;
  for (int t = 0; t < 4; ++t) sum += std::fabs(static_cast<double>(v[t]) * from_bits(taps[t]));
  return sum;
}

constexpr int FORWARD_ORDER[4] = {0, 2, 1, 3};
constexpr int INVERSE_ORDER[4] = {0, 1, 2, 3};

// The four samples output pair k reads, wrapping around at the end.
void forward_inputs(const std::vector<float>& x, uint32_t k, float v[4]) {
  const size_t n = x.size();
  for (uint32_t t = 0; t < 4; ++t) v[t] = x[(2 * k + t) % n];
}

// low[k], high[k], low[k-1], high[k-1], wrapping around at the start.
void inverse_inputs(const std::vector<float>& low, const std::vector<float>& high, uint32_t k, float v[4]) {
  const size_t half = low.size();
  const size_t before = (k + half - 1) % half;
  v[0] = low[k];
  v[1] = high[k];
  v[2] = low[before];
  v[3] = high[before];
}

// The x87 kernels round once, the 3DNow! ones after every product and every sum: at most four
// roundings of 2^-24 reach any term, one more the reference, so the outputs differ by less than
// 5 * 2^-24 times the sum of the magnitudes of the four terms. The test allows 6.
constexpr double ROUNDING_BOUND = 6.0 / 16777216.0;

::testing::AssertionResult within_rounding(const float* reference, const float* actual,
                                           const std::vector<double>& magnitude, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const double allowed = ROUNDING_BOUND * magnitude[i];
    if (!(std::fabs(static_cast<double>(actual[i]) - reference[i]) <= allowed)) {
      return ::testing::AssertionFailure() << "first difference beyond " << allowed << " at index " << i
                                           << ": reference " << hex(reference[i]) << ", got "
                                           << hex(actual[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

struct RandomCase {
  uint32_t n;  // samples; the bands hold n / 2 values each
  float lo, hi;
};

// The shortest lengths the contract allows, a loop of one step more, and the column length; luma
// ranges and signed band values.
const RandomCase RANDOM_CASES[] = {
    {4, 0.0f, 4096.0f}, {6, -1000.0f, 1000.0f}, {480, 0.0f, 4096.0f}, {480, -300.0f, 300.0f},
};

TEST_F(Dwt3DNow, ForwardMatchesTheRoundingModelAndTheReference) {
  uint32_t seed = 11;
  for (const auto& c : RANDOM_CASES) {
    for (int round = 0; round < 4; ++round, ++seed) {
      SCOPED_TRACE(testing::Message() << "n " << c.n << ", seed " << seed);
      const uint32_t half = c.n / 2;
      const auto samples = test::random_floats(c.n, seed, c.lo, c.hi);
      GuardedFloats x(c.n), out(c.n, from_bits(UNWRITTEN));
      for (uint32_t i = 0; i < c.n; ++i) x[i] = samples[i];
      dwt_forward_3dnow(x.data(), c.n, out.data());

      std::vector<float> model(c.n), reference(c.n);
      std::vector<double> magnitude(c.n);
      for (uint32_t k = 0; k < half; ++k) {
        float v[4];
        forward_inputs(samples, k, v);
        model[k] = model_output(v, LOW_TAPS, FORWARD_ORDER);
        model[half + k] = model_output(v, DETAIL_TAPS, FORWARD_ORDER);
        magnitude[k] = term_magnitude(v, LOW_TAPS);
        magnitude[half + k] = term_magnitude(v, DETAIL_TAPS);
      }
      dwt_forward_fpu(samples.data(), c.n, reference.data());
      EXPECT_TRUE(same_bits(model.data(), out.data(), c.n));
      EXPECT_TRUE(within_rounding(reference.data(), out.data(), magnitude, c.n));
      EXPECT_TRUE(out.guards_intact());
      EXPECT_TRUE(x.guards_intact());
    }
  }
}

TEST_F(Dwt3DNow, InverseMatchesTheRoundingModelAndTheReference) {
  uint32_t seed = 71;
  for (const auto& c : RANDOM_CASES) {
    for (int round = 0; round < 4; ++round, ++seed) {
      const uint32_t half = c.n / 2;
      SCOPED_TRACE(testing::Message() << "half " << half << ", seed " << seed);
      const auto low_values = test::random_floats(half, seed, c.lo, c.hi);
      const auto high_values = test::random_floats(half, seed + 1000, c.lo / 4, c.hi / 4);
      // Separate arrays: the kernel must take the detail band from its own argument.
      GuardedFloats low(half), high(half), out(c.n, from_bits(UNWRITTEN));
      for (uint32_t i = 0; i < half; ++i) {
        low[i] = low_values[i];
        high[i] = high_values[i];
      }
      dwt_inverse_3dnow(low.data(), high.data(), half, out.data());

      std::vector<float> model(c.n), reference(c.n);
      std::vector<double> magnitude(c.n);
      for (uint32_t k = 0; k < half; ++k) {
        float v[4];
        inverse_inputs(low_values, high_values, k, v);
        model[2 * k] = model_output(v, EVEN_TAPS, INVERSE_ORDER);
        model[2 * k + 1] = model_output(v, ODD_TAPS, INVERSE_ORDER);
        magnitude[2 * k] = term_magnitude(v, EVEN_TAPS);
        magnitude[2 * k + 1] = term_magnitude(v, ODD_TAPS);
      }
      dwt_inverse_fpu(low_values.data(), high_values.data(), half, reference.data());
      EXPECT_TRUE(same_bits(model.data(), out.data(), c.n));
      EXPECT_TRUE(within_rounding(reference.data(), out.data(), magnitude, c.n));
      EXPECT_TRUE(out.guards_intact());
      EXPECT_TRUE(low.guards_intact());
      EXPECT_TRUE(high.guards_intact());
    }
  }
}

}  // namespace
