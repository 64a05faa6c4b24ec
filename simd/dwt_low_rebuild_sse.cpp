#include <xmmintrin.h>

#include <cstdint>

#include "filter/d4_coefficients.h"
#include "simd/sse_access.h"
#include "simd/sse_vectors.h"

namespace {

// h * v with the exact product of two floats, which a double holds.
double product(float h, float v) { return static_cast<double>(h) * static_cast<double>(v); }

// The rebuilt samples 2k and 2k+1 of band coefficient `current` = low[k], with `previous` =
// low[k-1], in double precision and rounded once each, delivered one sample later: to *odd =
// out[2k+1] and *even = out[2k+2], which for the last coefficient is out[0].
void rebuild_pair_x87(float previous, float current, float* odd, float* even) {
  const float* L = D4_LOW;  // h0, h1, h2, h3
  *odd = static_cast<float>(product(L[2], previous) + product(L[0], current));
  *even = static_cast<float>(product(L[3], previous) + product(L[1], current));
}

}  // namespace

// Neither array needs alignment; half even, at least 6. The vector steps write out[3..n-6] with
// unaligned stores; the outputs around both ends of the column come from x87 code.
void dwt_low_rebuild_sse(const float* low, uint32_t half, float* out) {
  const uint32_t n = 2 * half;
  const __m128 v0 = load_unaligned(INV_VECTORS_SSE[0]);  // h0 h1 h0 h1
  const __m128 v1 = load_unaligned(INV_VECTORS_SSE[1]);  // h2 h3 h2 h3

  // The first band coefficient takes the last one as its predecessor.
  rebuild_pair_x87(low[half - 1], low[0], out + 1, out + 2);

  // Coefficients k-1, k and k+1 give out[2k+1..2k+4], for k = 1, 3, ..., half-5.
  const float* l = low + 1;
  float* o = out + 3;
  uint32_t steps = half / 2 - 2;  // at least 1 for the smallest band
  do {
    const __m128 r = _mm_add_ps(_mm_mul_ps(load_pair_doubled(l - 1), v1), _mm_mul_ps(load_pair_doubled(l), v0));
    store_unaligned(o, r);
    l += 2;
    o += 4;
  } while (--steps != 0);

  // The last three coefficients; the even sample of the last one is delivered around the end of the
  // column to out[0].
  rebuild_pair_x87(low[half - 4], low[half - 3], out + n - 5, out + n - 4);
  rebuild_pair_x87(low[half - 3], low[half - 2], out + n - 3, out + n - 2);
  rebuild_pair_x87(low[half - 2], low[half - 1], out + n - 1, out);
}
