#include <immintrin.h>

#include <cstdint>

#include "filter/d4_coefficients.h"
#include "simd/lane_arithmetic_avx2.h"
#include "simd/lane_kernels_avx2.h"

namespace {

// Low-band value k and detail value k of eight columns from their samples x[2k..2k+3], in the order
// in which dwt_forward_sse adds them: its low-band lanes take h0..h3 in tap order, its detail lanes
// meet the samples as its interleaved operand vectors present them, x[2k+1] first.
void forward_step(__m256 x0, __m256 x1, __m256 x2, __m256 x3, float* low, float* detail) {
  _mm256_store_ps(low, single_sum(D4_H0, x0, D4_H1, x1, D4_H2, x2, D4_H3, x3));
  _mm256_store_ps(detail, single_sum(D4_NEG_H2, x1, D4_H3, x0, D4_NEG_H0, x3, D4_H1, x2));
}

}  // namespace

void dwt_forward_avx2(const float* x, uint32_t x_stride, uint32_t n, float* out, uint32_t out_stride) {
  const uint32_t half = n / 2;
  for (uint32_t k = 0; k + 1 < half; ++k) {
    forward_step(load_row(x, x_stride, 2 * k), load_row(x, x_stride, 2 * k + 1), load_row(x, x_stride, 2 * k + 2),
                 load_row(x, x_stride, 2 * k + 3), row_at(out, out_stride, k), row_at(out, out_stride, half + k));
  }
  // The last step takes the first two samples as the ones after the last, the column being one period
  // of a periodic signal; out of the loop, so that the loop needs no modulo arithmetic.
  forward_step(load_row(x, x_stride, n - 2), load_row(x, x_stride, n - 1), load_row(x, x_stride, 0),
               load_row(x, x_stride, 1), row_at(out, out_stride, half - 1), row_at(out, out_stride, n - 1));
}
