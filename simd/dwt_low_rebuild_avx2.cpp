#include <immintrin.h>

#include <cstdint>

#include "filter/d4_coefficients.h"
#include "simd/lane_arithmetic_avx2.h"
#include "simd/lane_kernels_avx2.h"

// Band coefficient k and its predecessor give out[2k+1] = h2 low[k-1] + h0 low[k] and out[2k+2] =
// h3 low[k-1] + h1 low[k], the column rebuilt from the low band and delivered one row late. A sum of
// two terms does not depend on their order, only on its precision: dwt_low_rebuild_sse computes
// out[0..2] and out[n-5..n-1] (k = 0 and the last three k) with x87 code, the rows between in vector
// lanes.
void dwt_low_rebuild_avx2(const float* low, uint32_t low_stride, uint32_t half, float* out, uint32_t out_stride) {
  const uint32_t n = 2 * half;
  auto coefficient = [low, low_stride](uint32_t k) { return load_row(low, low_stride, k); };

  // The first coefficient takes the last one as its predecessor.
  {
    const __m256 before = coefficient(half - 1), current = coefficient(0);
    store_row(out, out_stride, 1, double_sum(D4_H2, before, D4_H0, current));
    store_row(out, out_stride, 2, double_sum(D4_H3, before, D4_H1, current));
  }
  for (uint32_t k = 1; k + 3 < half; ++k) {
    const __m256 before = coefficient(k - 1), current = coefficient(k);
    store_row(out, out_stride, 2 * k + 1, single_sum(D4_H2, before, D4_H0, current));
    store_row(out, out_stride, 2 * k + 2, single_sum(D4_H3, before, D4_H1, current));
  }
  // The even row of the last coefficient is delivered around the end of the column, to out[0].
  for (uint32_t k = half - 3; k < half; ++k) {
    const __m256 before = coefficient(k - 1), current = coefficient(k);
    store_row(out, out_stride, 2 * k + 1, double_sum(D4_H2, before, D4_H0, current));
    store_row(out, out_stride, (2 * k + 2) % n, double_sum(D4_H3, before, D4_H1, current));
  }
}
