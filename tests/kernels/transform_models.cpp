/*
 * Turns each kernel into data that can be evaluated or printed. A builder takes the column length
 * n and returns one OutputSum per output, whose terms carry a coefficient and an index into the
 * operation's single input list. transform_model picks the builder for an operation and a variant;
 * its sums then go to evaluate for the value or to describe for the text. Both read the terms in
 * their stored order, so the argument order in the builders is part of the result.
 */
#include "tests/kernels/transform_models.h"

#include <string>

#include "filter/d4_coefficients.h"
#include "filter/kernels.h"
#include "tests/common/float_bits.h"
#include "tests/kernels/summation_orders.h"

namespace checker {

namespace {

using test::bits_of;

// The coefficients as the kernels store them. A model states which coefficient meets which input, in
// which order and precision; the values themselves are fixed, by their bits, by the exact cases
// (transform_exact_cases.cpp), which a wrong constant fails.
constexpr float H0 = D4_H0, H1 = D4_H1, H2 = D4_H2, H3 = D4_H3;
// Negated taps are constants of their own, so each step in a sum is an addition and describe can
// tell -h0 from h0 by the sign bit.
constexpr float NEG_H0 = D4_NEG_H0, NEG_H2 = D4_NEG_H2;

// The terms are added left to right in argument order. Swapping the first two changes no value;
// moving a later one can change the last bit.
OutputSum sum4(Arithmetic arithmetic, Term t0, Term t1, Term t2, Term t3) { return {{t0, t1, t2, t3}, 4, arithmetic}; }
// The two unused terms are zeroed, and the count of 2 tells readers to stop before them.
OutputSum sum2(Arithmetic arithmetic, Term t0, Term t1) { return {{t0, t1, {}, {}}, 2, arithmetic}; }

constexpr Arithmetic X87 = Arithmetic::x87;
constexpr Arithmetic SINGLE = Arithmetic::single;

// --- dwt_forward: low[k] from x[2k..2k+3] with h0..h3, detail[k] with h3, -h2, h1, -h0 -----------

std::vector<OutputSum> dwt_forward_fpu_model(uint32_t n) {
  const uint32_t half = n / 2;
  std::vector<OutputSum> out(n);
  // Stops one pair early, since k = half - 1 would read x[n] and x[n+1]. At n = 2 the loop is
  // empty and the wrapped pair is the whole result.
  for (uint32_t k = 0; k + 1 < half; ++k) {
    const uint32_t x = 2 * k;
    out[k] = sum4(X87, {H3, x + 3}, {H1, x + 1}, {H2, x + 2}, {H0, x});
    out[half + k] = sum4(X87, {NEG_H0, x + 3}, {NEG_H2, x + 1}, {H3, x}, {H1, x + 2});
  }
  out[half - 1] = sum4(X87, {H1, n - 1}, {H3, 1}, {H2, 0}, {H0, n - 2});
  // The wrapped detail sum starts with -h2 and h3, where the loop starts with -h0 and -h2, so
  // folding it into the loop with a modulo could change its rounding.
  out[n - 1] = sum4(X87, {NEG_H2, n - 1}, {H3, n - 2}, {NEG_H0, 1}, {H1, 0});
  return out;
}

std::vector<OutputSum> dwt_forward_sse_model(uint32_t n) {
  const uint32_t half = n / 2;
  std::vector<OutputSum> out(n);
  for (uint32_t k = 0; k < half; ++k) {
    // The modulo matters just for the last k: with n = 8 and k = 3, x2 is 0 and x3 is 1. The
    // wrapped outputs keep the order of the others.
    const uint32_t x0 = 2 * k, x1 = 2 * k + 1, x2 = (2 * k + 2) % n, x3 = (2 * k + 3) % n;
    out[k] = sum4(SINGLE, {H0, x0}, {H1, x1}, {H2, x2}, {H3, x3});
    // For a constant column of 1.0 this order and precision leave 2^-24 (0x33800000), not zero;
    // the double-precision sums of the fpu model leave 2^-25.
    out[half + k] = sum4(SINGLE, {NEG_H2, x1}, {H3, x0}, {NEG_H0, x3}, {H1, x2});
  }
  return out;
}

std::vector<OutputSum> dwt_forward_3dnow_model(uint32_t n) {
  const uint32_t half = n / 2;
  std::vector<OutputSum> out(n);
  for (uint32_t k = 0; k < half; ++k) {
    const uint32_t x0 = 2 * k, x1 = 2 * k + 1, x2 = (2 * k + 2) % n, x3 = (2 * k + 3) % n;
    // Both outputs add the even samples' products first, then the odd ones. That differs from the
    // SSE order: a constant 1000 leaves 2^-15 in the detail band here and exactly 0 there.
    out[k] = sum4(SINGLE, {H0, x0}, {H2, x2}, {H1, x1}, {H3, x3});
    out[half + k] = sum4(SINGLE, {H3, x0}, {H1, x2}, {NEG_H2, x1}, {NEG_H0, x3});
  }
  return out;
}

// --- dwt_inverse: out[2k] and out[2k+1] from low[k], low[k-1], high[k], high[k-1] ----------------
// Input low[k] is k, high[k] is half + k.

std::vector<OutputSum> dwt_inverse_fpu_model(uint32_t n) {
  const uint32_t half = n / 2;
  const uint32_t last_low = half - 1, last_high = half + half - 1;
  std::vector<OutputSum> out(n);
  // For k = 0 the previous pair is the last one, low[239] and high[239] (inputs 239 and 479) at n
  // = 480. These two sums also have their own order, with the h3 or -h2 term of high[0] last where
  // the loop puts it first.
  out[0] = sum4(X87, {H0, 0}, {H1, last_high}, {H2, last_low}, {H3, half});
  out[1] = sum4(X87, {H1, 0}, {NEG_H0, last_high}, {H3, last_low}, {NEG_H2, half});
  for (uint32_t k = 1; k < half; ++k) {
    // Each band value reaches two output pairs: high[60] (input 300) enters out[120] and out[121]
    // with h3 and -h2, then out[122] and out[123] with h1 and -h0 as the previous value.
    out[2 * k] = sum4(X87, {H3, half + k}, {H0, k}, {H1, half + k - 1}, {H2, k - 1});
    out[2 * k + 1] = sum4(X87, {NEG_H2, half + k}, {H1, k}, {NEG_H0, half + k - 1}, {H3, k - 1});
  }
  return out;
}

std::vector<OutputSum> dwt_inverse_sse_model(uint32_t n) {
  const uint32_t half = n / 2;
  std::vector<OutputSum> out(n);
  for (uint32_t k = 0; k < half; ++k) {
    // Adding half first keeps the unsigned subtraction from wrapping below zero. With half = 6 and
    // k = 0 this gives 5; (k - 1) % half would give 3.
    const uint32_t p = (k + half - 1) % half;
    // Both low-band products come first, then both detail products.
    out[2 * k] = sum4(SINGLE, {H0, k}, {H2, p}, {H3, half + k}, {H1, half + p});
    out[2 * k + 1] = sum4(SINGLE, {H1, k}, {H3, p}, {NEG_H2, half + k}, {NEG_H0, half + p});
  }
  return out;
}

std::vector<OutputSum> dwt_inverse_3dnow_model(uint32_t n) {
  const uint32_t half = n / 2;
  std::vector<OutputSum> out(n);
  for (uint32_t k = 0; k < half; ++k) {
    const uint32_t p = (k + half - 1) % half;
    // Pairs the current low and detail values before the previous ones, so the same four products
    // as in the SSE model may round differently.
    out[2 * k] = sum4(SINGLE, {H0, k}, {H3, half + k}, {H2, p}, {H1, half + p});
    out[2 * k + 1] = sum4(SINGLE, {H1, k}, {NEG_H2, half + k}, {H3, p}, {NEG_H0, half + p});
  }
  return out;
}

// --- dwt_odd_low: out[j] from x[2j+1..2j+4] with h0..h3 --------------------------------------------

std::vector<OutputSum> dwt_odd_low_fpu_model(uint32_t n) {
  const uint32_t half = n / 2;
  std::vector<OutputSum> out(half);
  // The last j is half - 3, whose highest input is x[n-2]; the next j would need x[n]. The two
  // outputs left over wrap and have orders of their own. Needs n of at least 4.
  for (uint32_t j = 0; j + 2 < half; ++j) {
    const uint32_t x = 2 * j;
    out[j] = sum4(X87, {H3, x + 4}, {H1, x + 2}, {H0, x + 1}, {H2, x + 3});
  }
  out[half - 2] = sum4(X87, {H1, n - 2}, {H0, n - 3}, {H3, 0}, {H2, n - 1});
  // At n = 480 this is out[239], from x[479], x[0], x[1] and x[2].
  out[half - 1] = sum4(X87, {H3, 2}, {H1, 0}, {H2, 1}, {H0, n - 1});
  return out;
}

std::vector<OutputSum> dwt_odd_low_sse_model(uint32_t n) {
  const uint32_t half = n / 2;
  std::vector<OutputSum> out(half);
  // At n = 480 the single-precision outputs are out[0..235]; the last four are summed in double
  // precision.
  for (uint32_t k = 0; k + 4 < half; ++k) {
    const uint32_t x = 2 * k;
    out[k] = sum4(SINGLE, {H0, x + 1}, {H1, x + 2}, {H2, x + 3}, {H3, x + 4});
  }
  // These two do not wrap yet, but h2 comes before h0 here, the reverse of the fpu loop. The "odd
  // low tail order" case shows the effect at out[236]: 0xb293bf95 here, 0xb293bf96 there.
  for (uint32_t k = half - 4; k < half - 2; ++k) {
    const uint32_t x = 2 * k;
    out[k] = sum4(X87, {H3, x + 4}, {H1, x + 2}, {H2, x + 3}, {H0, x + 1});
  }
  out[half - 2] = sum4(X87, {H1, n - 2}, {H2, n - 1}, {H0, n - 3}, {H3, 0});
  out[half - 1] = sum4(X87, {H3, 2}, {H2, 1}, {H0, n - 1}, {H1, 0});
  return out;
}

// --- dwt_low_rebuild: out[2k+1] and out[(2k+2) mod n] from low[k-1] and low[k] --------------------

std::vector<OutputSum> dwt_low_rebuild_fpu_model(uint32_t n) {
  const uint32_t half = n / 2;
  std::vector<OutputSum> out(n);
  // low[-1] wraps to low[half-1]. Two-term sums do not depend on their order, so the order in this
  // model affects just the text from describe.
  out[1] = sum2(X87, {H2, half - 1}, {H0, 0});
  out[2] = sum2(X87, {H3, half - 1}, {H1, 0});
  for (uint32_t m = 0; m + 2 < half; ++m) {
    out[2 * m + 3] = sum2(X87, {H2, m}, {H0, m + 1});
    out[2 * m + 4] = sum2(X87, {H3, m}, {H1, m + 1});
  }
  out[n - 1] = sum2(X87, {H0, half - 1}, {H2, half - 2});
  out[0] = sum2(X87, {H1, half - 1}, {H3, half - 2});
  return out;
}

// out[0..2] and out[n-5..n-1] come from x87 code, the others from vector lanes.
std::vector<OutputSum> dwt_low_rebuild_sse_model(uint32_t n) {
  const uint32_t half = n / 2;
  // Written as i + 5 >= n because n - 5 would wrap for a small unsigned n. At n = 12 the lanes
  // cover out[3..6].
  auto arithmetic = [n](uint32_t i) { return i < 3 || i + 5 >= n ? X87 : SINGLE; };
  std::vector<OutputSum> out(n);
  for (uint32_t k = 0; k < half; ++k) {
    const uint32_t p = (k + half - 1) % half;
    const uint32_t odd = 2 * k + 1, even = (2 * k + 2) % n;
    // One formula serves all k, since only the precision varies: 3*h0 + h2 ends in ...ef from a
    // lane and in ...ee from x87 code.
    out[odd] = sum2(arithmetic(odd), {H2, p}, {H0, k});
    out[even] = sum2(arithmetic(even), {H3, p}, {H1, k});
  }
  return out;
}

}  // namespace

const char* operation_name(Transform op) {
  switch (op) {
    case Transform::forward:
      return "dwt_forward";
    case Transform::inverse:
      return "dwt_inverse";
    case Transform::odd_low:
      return "dwt_odd_low";
    case Transform::low_rebuild:
      return "dwt_low_rebuild";
  }
  return "";
}

// The rebuild takes half a column and the odd phase returns half; the other counts are n. Callers
// size their buffers from these two functions.
uint32_t input_count(Transform op, uint32_t n) { return op == Transform::low_rebuild ? n / 2 : n; }
uint32_t output_count(Transform op, uint32_t n) { return op == Transform::odd_low ? n / 2 : n; }

std::string input_name(Transform op, uint32_t n, uint32_t input) {
  switch (op) {
    case Transform::forward:
    case Transform::odd_low:
      return "x[" + std::to_string(input) + "]";
    case Transform::inverse:
      // At n = 480, input 300 becomes high[60].
      return input < n / 2 ? "low[" + std::to_string(input) + "]" : "high[" + std::to_string(input - n / 2) + "]";
    case Transform::low_rebuild:
      return "low[" + std::to_string(input) + "]";
  }
  return "";
}

const char* arithmetic_name(Arithmetic arithmetic) {
  switch (arithmetic) {
    case Arithmetic::x87:
      return "partial sums in double precision";
    case Arithmetic::single:
      return "every product and sum in single precision";
    case Arithmetic::extended:
      return "partial sums in 64-bit x87 precision";
  }
  return "";
}

// inputs must hold the whole list in the numbering the builders use, low band before detail band
// for the inverse.
float evaluate(const OutputSum& sum, const float* inputs) {
  return sum_in_order(sum, inputs, STATED_ORDER, sum.arithmetic);
}

std::string describe(Transform op, uint32_t n, const OutputSum& sum) {
  auto coefficient = [](float c) -> std::string {
    const struct {
      float value;
      const char* name;
    } NAMES[] = {{H0, "h0"}, {H1, "h1"}, {H2, "h2"}, {H3, "h3"}, {NEG_H0, "-h0"}, {NEG_H2, "-h2"}};
    for (const auto& named : NAMES) {
      // Matching by bits finds the exact stored constant; a coefficient that is none of the six
      // prints as "?".
      if (bits_of(named.value) == bits_of(c)) return named.name;
    }
    return "?";
  };
  auto term = [&](uint32_t i) {
    return coefficient(sum.terms[i].coefficient) + "*" + input_name(op, n, sum.terms[i].input);
  };
  // Any count other than 2 is printed as four terms, so a sum of another length needs its own
  // branch here.
  std::string text = sum.count == 2 ? term(0) + " + " + term(1)
                                    : "((" + term(0) + " + " + term(1) + ") + " + term(2) + ") + " + term(3);
  return text + ", " + arithmetic_name(sum.arithmetic);
}

// Which kernel each variant runs: under VARIANT_3DNOW only the two full transforms have kernels of
// their own.
const TransformModel& transform_model(Transform op, int32_t variant) {
  // The lengths: the smallest each kernel takes, a few more, and the column filter's own.
  static const TransformModel DWT_FORWARD_FPU{
      "dwt_forward_fpu", dwt_forward_fpu_model, {2, 4, 6, 8, 12, 40, COLUMN_LEN}, false, false};
  // The flags at the end are aligned_input, then aligned_output: this kernel needs its input
  // aligned, while the SSE inverse needs its output aligned.
  static const TransformModel DWT_FORWARD_SSE{
      "dwt_forward_sse", dwt_forward_sse_model, {8, 12, 16, 40, COLUMN_LEN}, true, false};
  static const TransformModel DWT_FORWARD_3DNOW{
      "dwt_forward_3dnow", dwt_forward_3dnow_model, {4, 6, 8, 12, COLUMN_LEN}, false, false};
  static const TransformModel DWT_INVERSE_FPU{
      "dwt_inverse_fpu", dwt_inverse_fpu_model, {2, 4, 6, 8, 12, 40, COLUMN_LEN}, false, false};
  static const TransformModel DWT_INVERSE_SSE{
      "dwt_inverse_sse", dwt_inverse_sse_model, {8, 12, 16, 40, COLUMN_LEN}, false, true};
  static const TransformModel DWT_INVERSE_3DNOW{
      "dwt_inverse_3dnow", dwt_inverse_3dnow_model, {4, 6, 8, 12, COLUMN_LEN}, false, false};
  static const TransformModel DWT_ODD_LOW_FPU{
      "dwt_odd_low_fpu", dwt_odd_low_fpu_model, {4, 6, 8, 12, 40, COLUMN_LEN}, false, false};
  // At n = 16 the model has four lane outputs, out[0..3], before the four x87 ones.
  static const TransformModel DWT_ODD_LOW_SSE{
      "dwt_odd_low_sse", dwt_odd_low_sse_model, {16, 24, 32, 48, COLUMN_LEN}, false, false};
  static const TransformModel DWT_LOW_REBUILD_FPU{
      "dwt_low_rebuild_fpu", dwt_low_rebuild_fpu_model, {4, 6, 8, 12, 40, COLUMN_LEN}, false, false};
  static const TransformModel DWT_LOW_REBUILD_SSE{
      "dwt_low_rebuild_sse", dwt_low_rebuild_sse_model, {12, 16, 20, 40, COLUMN_LEN}, false, false};

  switch (op) {
    case Transform::forward:
      // Any variant other than SSE or 3DNow! gets the scalar model. The models are function-local
      // statics, so the returned reference stays valid between calls.
      return variant == VARIANT_SSE ? DWT_FORWARD_SSE : variant == VARIANT_3DNOW ? DWT_FORWARD_3DNOW : DWT_FORWARD_FPU;
    case Transform::inverse:
      return variant == VARIANT_SSE ? DWT_INVERSE_SSE : variant == VARIANT_3DNOW ? DWT_INVERSE_3DNOW : DWT_INVERSE_FPU;
    case Transform::odd_low:
      return variant == VARIANT_SSE ? DWT_ODD_LOW_SSE : DWT_ODD_LOW_FPU;
    case Transform::low_rebuild:
      return variant == VARIANT_SSE ? DWT_LOW_REBUILD_SSE : DWT_LOW_REBUILD_FPU;
  }
  // Reached just for a value outside the enumeration, because a reference must be returned.
  return DWT_FORWARD_FPU;
}

}  // namespace checker
