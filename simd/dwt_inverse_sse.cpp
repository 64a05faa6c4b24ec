#include <xmmintrin.h>

#include <cstdint>

#include "simd/sse_access.h"
#include "simd/sse_vectors.h"

namespace {

// out[2k..2k+3] from the doubled coefficients k, k+1 (q0, q2) and k-1, k (q1, q3) of both bands.
__m128 inverse_step(__m128 q0, __m128 q1, __m128 q2, __m128 q3, __m128 v0, __m128 v1, __m128 v2, __m128 v3) {
  __m128 r = _mm_add_ps(_mm_mul_ps(q0, v0), _mm_mul_ps(q1, v1));
  r = _mm_add_ps(r, _mm_mul_ps(q2, v2));
  return _mm_add_ps(r, _mm_mul_ps(q3, v3));
}

}  // namespace

// out must begin on a 16-byte boundary; half even, at least 4. Four samples per step.
void dwt_inverse_sse(const float* low, const float* high, uint32_t half, float* out) {
  const __m128 v0 = load_unaligned(INV_VECTORS_SSE[0]);
  const __m128 v1 = load_unaligned(INV_VECTORS_SSE[1]);
  const __m128 v2 = load_unaligned(INV_VECTORS_SSE[2]);
  const __m128 v3 = load_unaligned(INV_VECTORS_SSE[3]);

  // The first step takes the last coefficients of both bands as the predecessors of the first ones,
  // so it is computed before the loop, which then needs no modulo arithmetic.
  const __m128 low_wrap = _mm_unpacklo_ps(_mm_load_ss(low + half - 1), _mm_load_ss(low));
  const __m128 high_wrap = _mm_unpacklo_ps(_mm_load_ss(high + half - 1), _mm_load_ss(high));
  _mm_store_ps(out, inverse_step(load_pair_doubled(low), _mm_unpacklo_ps(low_wrap, low_wrap), load_pair_doubled(high),
                                 _mm_unpacklo_ps(high_wrap, high_wrap), v0, v1, v2, v3));

  const float* l = low + 2;
  const float* h = high + 2;
  float* o = out + 4;
  uint32_t steps = half / 2 - 1;  // at least 1 for the smallest band
  do {
    _mm_store_ps(o, inverse_step(load_pair_doubled(l), load_pair_doubled(l - 1), load_pair_doubled(h),
                                 load_pair_doubled(h - 1), v0, v1, v2, v3));
    l += 2;
    h += 2;
    o += 4;
  } while (--steps != 0);
}
