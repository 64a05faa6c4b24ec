#include <immintrin.h>

#include <cstdint>

#include "filter/d4_coefficients.h"
#include "simd/lane_arithmetic_avx2.h"
#include "simd/lane_kernels_avx2.h"

namespace {

// Samples 2k and 2k+1 of eight columns from the coefficients k (low, high) and k-1 (low_before,
// high_before) of both bands, in dwt_inverse_sse's order: the low band's two terms, then the detail
// band's.
void inverse_step(__m256 low, __m256 low_before, __m256 high, __m256 high_before, float* even, float* odd) {
  _mm256_store_ps(even, single_sum(D4_H0, low, D4_H2, low_before, D4_H3, high, D4_H1, high_before));
  _mm256_store_ps(odd, single_sum(D4_H1, low, D4_H3, low_before, D4_NEG_H2, high, D4_NEG_H0, high_before));
}

}  // namespace

void dwt_inverse_avx2(const float* low, const float* high, uint32_t in_stride, uint32_t half, float* out,
                      uint32_t out_stride) {
  // The first coefficients take the last ones as their predecessors; out of the loop, so that the loop
  // needs no modulo arithmetic.
  inverse_step(load_row(low, in_stride, 0), load_row(low, in_stride, half - 1), load_row(high, in_stride, 0),
               load_row(high, in_stride, half - 1), row_at(out, out_stride, 0), row_at(out, out_stride, 1));
  for (uint32_t k = 1; k < half; ++k) {
    inverse_step(load_row(low, in_stride, k), load_row(low, in_stride, k - 1), load_row(high, in_stride, k),
                 load_row(high, in_stride, k - 1), row_at(out, out_stride, 2 * k), row_at(out, out_stride, 2 * k + 1));
  }
}
