// Results the arithmetic fixes to the bit, written down from the kernels' definitions rather than
// computed by the models: impulses (each output one coefficient, or 0.0), constant columns, sums
// whose last bit the order or the precision moves, and round trips. A case names the kernel it fixes
// and runs on every entry of kernel_table that reaches that kernel; impulses hold for every kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "filter/kernels.h"
#include "tests/common/float_bits.h"
#include "tests/kernels/checker_options.h"
#include "tests/kernels/machine_state.h"
#include "tests/kernels/random_bits.h"
#include "tests/kernels/random_columns.h"
#include "tests/kernels/transform_models.h"
#include "tests/kernels/transform_runner.h"
#include "tests/kernels/variants.h"

namespace checker {
namespace {

using test::bits_of;
using test::from_bits;
using test::hex;

constexpr uint32_t H0 = 0x3ef746ea, H1 = 0x3f5625ef, H2 = 0x3e6585f8, H3 = 0xbe0483ee;
constexpr uint32_t NEG_H0 = 0xbef746ea, NEG_H2 = 0xbe6585f8;
constexpr uint32_t N = COLUMN_LEN;

constexpr const char* ANY_KERNEL = "";

struct ExactCase {
  const char* name;
  Transform op;
  const char* kernel;                  // the kernel whose result this is, or ANY_KERNEL
  std::map<uint32_t, uint32_t> input;  // input index -> bits, n = 480; every other input is `fill`
  float fill;
  std::map<uint32_t, uint32_t> output;  // output index -> bits
  // Every other output: with `low_rest` and `detail_rest`, the bits of the first and the second half
  // of the outputs; without, not fixed by the case.
  bool rest_fixed;
  uint32_t low_rest, detail_rest;
};

ExactCase impulse(const char* name, Transform op, uint32_t at, std::map<uint32_t, uint32_t> output) {
  return {name, op, ANY_KERNEL, {{at, 0x3f800000}}, 0.0f, output, true, 0, 0};
}

ExactCase constant(const char* kernel, float value, uint32_t low_bits, uint32_t detail_bits) {
  return {"constant column", Transform::forward, kernel, {}, value, {}, true, low_bits, detail_bits};
}

const ExactCase EXACT_CASES[] = {
    // Samples 0, 1, n-2 and n-1 are the ones the wrap-around step reads.
    impulse("forward x[0]", Transform::forward, 0, {{0, H0}, {239, H2}, {240, H3}, {479, H1}}),
    impulse("forward x[1]", Transform::forward, 1, {{0, H1}, {239, H3}, {240, NEG_H2}, {479, NEG_H0}}),
    impulse("forward x[100]", Transform::forward, 100, {{49, H2}, {50, H0}, {289, H1}, {290, H3}}),
    impulse("forward x[478]", Transform::forward, 478, {{238, H2}, {239, H0}, {478, H1}, {479, H3}}),
    impulse("forward x[479]", Transform::forward, 479, {{238, H3}, {239, H1}, {478, NEG_H0}, {479, NEG_H2}}),
    // low[0], low[239], high[0], high[60], high[239]: the first pair of samples wraps around.
    impulse("inverse low[0]", Transform::inverse, 0, {{0, H0}, {1, H1}, {2, H2}, {3, H3}}),
    impulse("inverse low[239]", Transform::inverse, 239, {{478, H0}, {479, H1}, {0, H2}, {1, H3}}),
    impulse("inverse high[0]", Transform::inverse, 240, {{0, H3}, {1, NEG_H2}, {2, H1}, {3, NEG_H0}}),
    impulse("inverse high[60]", Transform::inverse, 300, {{120, H3}, {121, NEG_H2}, {122, H1}, {123, NEG_H0}}),
    impulse("inverse high[239]", Transform::inverse, 479, {{0, H1}, {1, NEG_H0}, {478, H3}, {479, NEG_H2}}),
    // One place later than the inverse impulse; low[239] wraps to out[0..2].
    impulse("low rebuild low[0]", Transform::low_rebuild, 0, {{1, H0}, {2, H1}, {3, H2}, {4, H3}}),
    impulse("low rebuild low[1]", Transform::low_rebuild, 1, {{3, H0}, {4, H1}, {5, H2}, {6, H3}}),
    impulse("low rebuild low[238]", Transform::low_rebuild, 238, {{477, H0}, {478, H1}, {479, H2}, {0, H3}}),
    impulse("low rebuild low[239]", Transform::low_rebuild, 239, {{479, H0}, {0, H1}, {1, H2}, {2, H3}}),
    impulse("odd low x[0]", Transform::odd_low, 0, {{238, H3}, {239, H1}}),
    impulse("odd low x[1]", Transform::odd_low, 1, {{0, H0}, {239, H2}}),
    impulse("odd low x[2]", Transform::odd_low, 2, {{0, H1}, {239, H3}}),
    impulse("odd low x[5]", Transform::odd_low, 5, {{1, H2}, {2, H0}}),
    impulse("odd low x[477]", Transform::odd_low, 477, {{237, H2}, {238, H0}}),
    impulse("odd low x[478]", Transform::odd_low, 478, {{237, H3}, {238, H1}}),
    impulse("odd low x[479]", Transform::odd_low, 479, {{238, H2}, {239, H0}}),

    // The taps do not sum to exactly sqrt2 and zero in single precision: a constant column has a
    // detail band that is not zero, or is by the rounding of single-precision partial sums.
    constant("dwt_forward_fpu", 1.0f, 0x3fb504f3, 0x33000000),
    constant("dwt_forward_fpu", 1000.0f, 0x44b0c6d6, 0x37fa0000),
    constant("dwt_forward_sse", 1.0f, 0x3fb504f3, 0x33800000),
    constant("dwt_forward_sse", 100.0f, 0x430d6bde, 0x37000000),
    constant("dwt_forward_sse", 1000.0f, 0x44b0c6d5, 0x00000000),
    constant("dwt_forward_3dnow", 1.0f, 0x3fb504f3, 0x33800000),
    constant("dwt_forward_3dnow", 1000.0f, 0x44b0c6d5, 0x38000000),

    // The same terms of out[236] added in the x87 code's order and in the scalar kernel's.
    {"odd low tail order",
     Transform::odd_low,
     "dwt_odd_low_sse",
     {{473, 0x28288888}, {474, 0x3fae0a5e}, {475, 0xc0a261cb}},
     0.0f,
     {{236, 0xb293bf95}},
     false,
     0,
     0},
    {"odd low tail order",
     Transform::odd_low,
     "dwt_odd_low_fpu",
     {{473, 0x28288888}, {474, 0x3fae0a5e}, {475, 0xc0a261cb}},
     0.0f,
     {{236, 0xb293bf96}},
     false,
     0,
     0},
    // h2*1 + h0*3 from a vector lane (out[21]) and from x87 code (out[1]).
    {"low rebuild lane rounding",
     Transform::low_rebuild,
     "dwt_low_rebuild_sse",
     {{0, 0x40400000}, {9, 0x3f800000}, {10, 0x40400000}, {239, 0x3f800000}},
     0.0f,
     {{21, 0x3fd625ef}, {1, 0x3fd625ee}},
     false,
     0,
     0},
    {"low rebuild lane rounding",
     Transform::low_rebuild,
     "dwt_low_rebuild_fpu",
     {{0, 0x40400000}, {9, 0x3f800000}, {10, 0x40400000}, {239, 0x3f800000}},
     0.0f,
     {{21, 0x3fd625ee}, {1, 0x3fd625ee}},
     false,
     0,
     0},
};

class ExactResults : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override { require_variant(GetParam()); }
  int32_t variant() const { return GetParam(); }
  bool reaches(Transform op, const char* kernel) const {
    return std::strcmp(transform_model(op, variant()).kernel, kernel) == 0;
  }
};

TEST_P(ExactResults, ImpulsesConstantsAndOrderedSums) {
  int ran = 0;
  for (const ExactCase& c : EXACT_CASES) {
    if (c.kernel != ANY_KERNEL && !reaches(c.op, c.kernel)) continue;
    ++ran;
    SCOPED_TRACE(std::string(c.name) + " (" + transform_model(c.op, variant()).kernel + ")");
    std::vector<float> in(input_count(c.op, N), c.fill);
    for (const auto& [index, bits] : c.input) in[index] = from_bits(bits);
    for (Placement placement : {PLACEMENTS[0], PLACEMENTS[1]}) {
      const std::vector<float> out = run_transform(c.op, variant(), N, in, placement, c.name);
      for (uint32_t i = 0; i < out.size(); ++i) {
        const auto fixed = c.output.find(i);
        uint32_t expected;
        if (fixed != c.output.end()) {
          expected = fixed->second;
        } else if (c.rest_fixed) {
          expected = i < out.size() / 2 || c.op == Transform::odd_low ? c.low_rest : c.detail_rest;
        } else {
          continue;
        }
        ASSERT_EQ(bits_of(out[i]), expected) << "out[" << i << "] = " << hex(out[i]);
      }
    }
  }
  EXPECT_GT(ran, 0);
}

// --- Round trips and the relation between the low rebuild and the odd phase --------------------------

std::vector<float> run_entries(int32_t variant, Transform op, const std::vector<float>& in) {
  return run_transform(op, variant, N, in, PLACEMENTS[1], std::string("round trip"));
}

std::vector<float> round_trip(int32_t variant, const std::vector<float>& x) {
  return run_entries(variant, Transform::inverse, run_entries(variant, Transform::forward, x));
}

std::vector<float> ramp() {
  std::vector<float> x(N);
  for (uint32_t i = 0; i < N; ++i) x[i] = static_cast<float>(i);
  return x;
}

// Whole-numbered samples come back only up to rounding, on either side: a caller that truncates must
// expect one less now and then.
using ScalarRoundTrip = ExactResults;

TEST_P(ScalarRoundTrip, ComesBackWithItsRounding) {
  ASSERT_TRUE(reaches(Transform::forward, "dwt_forward_fpu") && reaches(Transform::inverse, "dwt_inverse_fpu"));
  const std::vector<float> back = round_trip(variant(), ramp());
  EXPECT_EQ(bits_of(back[49]), 0x4243ffffu) << hex(back[49]);
  EXPECT_LT(back[0], 0.0f);
  EXPECT_NEAR(back[0], -0.0000108f, 0.0000005f);

  const std::vector<float> constant = round_trip(variant(), std::vector<float>(N, 1000.0f));
  for (uint32_t i = 0; i < N; ++i) ASSERT_EQ(bits_of(constant[i]), 0x447a0001u) << "sample " << i;

  std::vector<std::vector<float>> columns;
  for (uint32_t r = 0; r < 20; ++r) {
    RandomBits bits(case_seed(checker_seed(), 200, r));
    columns.push_back(random_column(bits, N, 0));
  }
  std::vector<float> extremes(N), top(N, 4095.0f);
  for (uint32_t i = 0; i < N; ++i) extremes[i] = (i / 2) % 2 ? 4095.0f : 0.0f;
  columns.push_back(extremes);
  columns.push_back(top);
  for (size_t c = 0; c < columns.size(); ++c) {
    const std::vector<float> x = round_trip(variant(), columns[c]);
    for (uint32_t i = 0; i < N; ++i) {
      ASSERT_LT(std::fabs(x[i] - columns[c][i]), 0.0005f) << "column " << c << ", sample " << i << ", " << seed_note();
    }
  }
}

using ThreeDNowRoundTrip = ExactResults;

TEST_P(ThreeDNowRoundTrip, ComesBackWithItsRounding) {
  ASSERT_TRUE(reaches(Transform::forward, "dwt_forward_3dnow") && reaches(Transform::inverse, "dwt_inverse_3dnow"));
  const std::vector<float> constant = round_trip(variant(), std::vector<float>(N, 1000.0f));
  for (uint32_t i = 0; i < N; ++i) {
    ASSERT_EQ(bits_of(constant[i]), i % 2 == 0 ? 0x4479fffeu : 0x447a0000u) << "sample " << i;
  }
  const std::vector<float> back = round_trip(variant(), ramp());
  EXPECT_EQ(bits_of(back[1]), 0x3f7fff00u) << hex(back[1]);  // 0.99998474
  for (uint32_t i = 0; i < N; ++i) ASSERT_NEAR(back[i], static_cast<float>(i), 0.001f) << "sample " << i;
}

// The one-sample delay of the rebuild and the one-sample advance of the odd phase cancel; the even
// phase of dwt_forward sees the rebuilt column shifted and does not give the band back.
using ScalarLowRebuild = ExactResults;

TEST_P(ScalarLowRebuild, OddPhaseUndoesItAndTheEvenPhaseDoesNot) {
  ASSERT_TRUE(reaches(Transform::odd_low, "dwt_odd_low_fpu") && reaches(Transform::low_rebuild, "dwt_low_rebuild_fpu"));
  RandomBits bits(case_seed(checker_seed(), 300));
  std::vector<float> low = random_column(bits, HALF_LEN, 1);
  for (float& v : low) v = static_cast<float>((static_cast<double>(v) - 1024.0) * (3000.0 / 3072.0));  // +-3000
  const std::vector<float> rebuilt = run_entries(variant(), Transform::low_rebuild, low);
  const std::vector<float> odd = run_entries(variant(), Transform::odd_low, rebuilt);
  const std::vector<float> even = run_entries(VARIANT_FPU, Transform::forward, rebuilt);
  float largest_even_error = 0.0f;
  for (uint32_t k = 0; k < HALF_LEN; ++k) {
    // A few units in the last place of the band's largest values: the rounding of two steps.
    ASSERT_NEAR(odd[k], low[k], 0.001f) << "low[" << k << "], " << seed_note();
    largest_even_error = std::fmax(largest_even_error, std::fabs(even[k] - low[k]));
  }
  EXPECT_GT(largest_even_error, 100.0f);
}

std::string variant_param_name(const ::testing::TestParamInfo<int32_t>& info) { return variant_label(info.param); }

INSTANTIATE_TEST_SUITE_P(fpu, ExactResults, ::testing::Values(VARIANT_FPU), variant_param_name);
INSTANTIATE_TEST_SUITE_P(sse, ExactResults, ::testing::Values(VARIANT_SSE), variant_param_name);
INSTANTIATE_TEST_SUITE_P(3dnow, ExactResults, ::testing::Values(VARIANT_3DNOW), variant_param_name);
INSTANTIATE_TEST_SUITE_P(fpu, ScalarRoundTrip, ::testing::Values(VARIANT_FPU), variant_param_name);
INSTANTIATE_TEST_SUITE_P(3dnow, ThreeDNowRoundTrip, ::testing::Values(VARIANT_3DNOW), variant_param_name);
// Under VARIANT_3DNOW the low rebuild and the odd phase keep their scalar kernels.
INSTANTIATE_TEST_SUITE_P(fpu, ScalarLowRebuild, ::testing::Values(VARIANT_FPU), variant_param_name);
INSTANTIATE_TEST_SUITE_P(3dnow, ScalarLowRebuild, ::testing::Values(VARIANT_3DNOW), variant_param_name);

}  // namespace
}  // namespace checker
