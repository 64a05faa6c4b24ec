#include "tests/kernels/suppress_models.h"

#include <cmath>

#include "filter/kernels.h"

namespace checker {

namespace {

// |p - q|: the difference rounded once to single precision, through memory so that no wider x87
// register keeps it. The same value whether formed in single or in double precision.
float distance(float p, float q) {
  volatile float difference = static_cast<float>(static_cast<double>(p) - static_cast<double>(q));
  return std::fabs(static_cast<float>(difference));
}

// Exact signs: a zero of either sign is of the same sign as nothing and of the opposite sign of
// nothing.
bool same_sign_exact(float p, float q) { return (p > 0 && q > 0) || (p < 0 && q < 0); }
bool opposite_signs_exact(float p, float q) { return (p > 0 && q < 0) || (p < 0 && q > 0); }

// Sign bits alone: +0.0 is positive, -0.0 negative.
bool same_sign_bit(float p, float q) { return std::signbit(p) == std::signbit(q); }
bool opposite_sign_bits(float p, float q) { return std::signbit(p) != std::signbit(q); }

// The window from p0, the tested coefficient, to p4, four places away.
template <bool (*same)(float, float), bool (*opposite)(float, float)>
bool alternating_and_close(const float* p, int step, float a, float b, float c) {
  const float p0 = p[0], p1 = p[step], p2 = p[2 * step], p3 = p[3 * step], p4 = p[4 * step];
  return same(p0, p4) && distance(p0, p4) < a && same(p0, p2) && distance(p0, p2) < b && opposite(p0, p1) &&
         distance(p0, p1) < c && opposite(p0, p3);
}

// The forward test at 0..count-5 and the backward test at 4..count-1, both on the entry values.
template <bool (*same)(float, float), bool (*opposite)(float, float)>
std::vector<float> suppress(const std::vector<float>& d, float a, float b, float c) {
  const uint32_t count = static_cast<uint32_t>(d.size());
  std::vector<float> out = d;
  for (uint32_t k = 0; k + 4 < count; ++k) {
    if (alternating_and_close<same, opposite>(&d[k], 1, a, b, c)) out[k] = 0.0f;
  }
  for (uint32_t j = 4; j < count; ++j) {
    if (alternating_and_close<same, opposite>(&d[j], -1, a, b, c)) out[j] = 0.0f;
  }
  return out;
}

}  // namespace

const SuppressModel& suppress_model(int32_t variant) {
  static const SuppressModel SUPPRESS_DETAIL_FPU{"suppress_detail_fpu",
                                                 suppress<same_sign_exact, opposite_signs_exact>,
                                                 {4, 5, 6, 7, 8, 9, 12, 32, 33, 240, COLUMN_LEN},
                                                 false,
                                                 false};
  static const SuppressModel SUPPRESS_DETAIL_SSE{"suppress_detail_sse",
                                                 suppress<same_sign_bit, opposite_sign_bits>,
                                                 {32, 36, 60, 64, 100, 240, COLUMN_LEN},
                                                 true,
                                                 true};
  return variant == VARIANT_SSE ? SUPPRESS_DETAIL_SSE : SUPPRESS_DETAIL_FPU;
}

}  // namespace checker
