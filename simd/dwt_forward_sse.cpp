#include <xmmintrin.h>

#include <cstdint>

#include "simd/sse_access.h"
#include "simd/sse_vectors.h"

namespace {

// One step for an even k: a = x[2k..2k+3], b = x[2k+2..2k+5]. Lanes 0 and 1 of the result are the
// low-band values k and k+1, lanes 2 and 3 the detail values k and k+1. Every product and partial sum
// is rounded to single precision, added in the order of the constant vectors.
__m128 forward_step(__m128 a, __m128 b, __m128 v0, __m128 v1, __m128 v2, __m128 v3) {
  const __m128 p0 = _mm_unpacklo_ps(a, b);                            // s0 s2 s1 s3
  const __m128 p2 = _mm_unpackhi_ps(a, b);                            // s2 s4 s3 s5
  const __m128 p1 = _mm_shuffle_ps(p0, p0, _MM_SHUFFLE(1, 0, 3, 2));  // s1 s3 s0 s2
  const __m128 p3 = _mm_shuffle_ps(p2, p2, _MM_SHUFFLE(1, 0, 3, 2));  // s3 s5 s2 s4
  __m128 r = _mm_add_ps(_mm_mul_ps(p0, v0), _mm_mul_ps(p1, v1));
  r = _mm_add_ps(r, _mm_mul_ps(p2, v2));
  return _mm_add_ps(r, _mm_mul_ps(p3, v3));
}

}  // namespace

// x must begin on a 16-byte boundary; n a multiple of 4, at least 8. Two outputs of each band per
// step, written with 8-byte stores, since the bands lie half a column apart.
void dwt_forward_sse(const float* x, uint32_t n, float* out) {
  const uint32_t half = n / 2;
  const __m128 v0 = load_unaligned(FWD_VECTORS_SSE[0]);
  const __m128 v1 = load_unaligned(FWD_VECTORS_SSE[1]);
  const __m128 v2 = load_unaligned(FWD_VECTORS_SSE[2]);
  const __m128 v3 = load_unaligned(FWD_VECTORS_SSE[3]);

  const float* s = x;
  float* low = out;
  float* detail = out + half;
  uint32_t steps = half / 2 - 1;  // at least 1 for the smallest column
  do {
    const __m128 r = forward_step(_mm_load_ps(s), load_unaligned(s + 2), v0, v1, v2, v3);
    _mm_storel_pi(reinterpret_cast<__m64*>(low), r);
    _mm_storeh_pi(reinterpret_cast<__m64*>(detail), r);
    s += 4;
    low += 2;
    detail += 2;
  } while (--steps != 0);

  // The last step reads the first two samples again, the column being one period of a periodic
  // signal; kept out of the loop so the loop needs no modulo arithmetic.
  const __m128 a = _mm_load_ps(x + n - 4);
  const __m128 b =
      _mm_loadh_pi(_mm_loadl_pi(a, reinterpret_cast<const __m64*>(x + n - 2)), reinterpret_cast<const __m64*>(x));
  const __m128 r = forward_step(a, b, v0, v1, v2, v3);
  _mm_storel_pi(reinterpret_cast<__m64*>(out + half - 2), r);
  _mm_storeh_pi(reinterpret_cast<__m64*>(out + n - 2), r);
}
