#include <immintrin.h>

#include <cstdint>

#include "filter/d4_coefficients.h"
#include "simd/lane_arithmetic_avx2.h"
#include "simd/lane_kernels_avx2.h"

void dwt_odd_low_avx2(const float* x, uint32_t x_stride, uint32_t n, float* out, uint32_t out_stride) {
  const uint32_t half = n / 2;
  auto sample = [x, x_stride](uint32_t r) { return load_row(x, x_stride, r); };

  // dwt_odd_low_sse's vector lanes: out[0..half-5], the taps in order.
  for (uint32_t k = 0; k + 4 < half; ++k) {
    const uint32_t s = 2 * k;
    store_row(out, out_stride, k,
              single_sum(D4_H0, sample(s + 1), D4_H1, sample(s + 2), D4_H2, sample(s + 3), D4_H3, sample(s + 4)));
  }

  // Its x87 code: the last four outputs in double precision, each in the order that code adds it. Two
  // of them reach past the end of the column to its first samples.
  for (uint32_t k = half - 4; k < half - 2; ++k) {
    const uint32_t s = 2 * k;
    store_row(out, out_stride, k,
              double_sum(D4_H3, sample(s + 4), D4_H1, sample(s + 2), D4_H2, sample(s + 3), D4_H0, sample(s + 1)));
  }
  store_row(out, out_stride, half - 2,
            double_sum(D4_H1, sample(n - 2), D4_H2, sample(n - 1), D4_H0, sample(n - 3), D4_H3, sample(0)));
  store_row(out, out_stride, half - 1,
            double_sum(D4_H3, sample(2), D4_H2, sample(1), D4_H0, sample(n - 1), D4_H1, sample(0)));
}
