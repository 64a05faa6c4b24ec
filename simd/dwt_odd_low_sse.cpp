#include <xmmintrin.h>

#include <cstdint>

#include "filter/d4_coefficients.h"
#include "simd/sse_access.h"
#include "simd/sse_vectors.h"

namespace {

// h * v with the exact product of two floats, which a double holds.
double product(float h, float v) { return static_cast<double>(h) * static_cast<double>(v); }

// Output k of the odd phase for a k whose taps do not wrap, in double precision. Returned unrounded:
// the caller's store rounds it to single precision once.
double odd_low_sum(const float* x, uint32_t k) {
  const float* L = D4_LOW;  // h0, h1, h2, h3
  const float* s = x + 2 * k;
  return ((product(L[3], s[4]) + product(L[1], s[2])) + product(L[2], s[3])) + product(L[0], s[1]);
}

}  // namespace

// Neither array needs alignment; n a multiple of 8, at least 16. Writes out[0..n/2-1] only.
void dwt_odd_low_sse(const float* x, uint32_t n, float* out) {
  const uint32_t half = n / 2;
  const __m128 v0 = load_unaligned(ODD_VECTORS_SSE[0]);
  const __m128 v1 = load_unaligned(ODD_VECTORS_SSE[1]);
  const __m128 v2 = load_unaligned(ODD_VECTORS_SSE[2]);
  const __m128 v3 = load_unaligned(ODD_VECTORS_SSE[3]);

  // Four outputs per step from the ten samples y0..y9 = x[2k+1..2k+10], sorted into the four taps'
  // vectors by two rounds of interleaving. Written in assembly so that the constant vectors stay in
  // registers: the step makes do with the four beside them (the i686 builds have eight), where the
  // compiler, given intrinsics, kept one of them on the stack.
  const float* y = x + 1;
  float* o = out;
  uint32_t steps = half / 4 - 1;  // at least 1 for the smallest column
  do {
    __m128 r, t, u, w;
    __asm__(
        "movups   %[a], %[r]\n\t"  // y0 y1 y2 y3
        "movups   %[b], %[t]\n\t"  // y4 y5 y6 y7
        "movaps   %[r], %[u]\n\t"
        "unpcklps %[t], %[r]\n\t"  // y0 y4 y1 y5
        "unpckhps %[t], %[u]\n\t"  // y2 y6 y3 y7
        "movaps   %[r], %[t]\n\t"
        "unpcklps %[u], %[r]\n\t"  // y0 y2 y4 y6
        "unpckhps %[u], %[t]\n\t"  // y1 y3 y5 y7
        "mulps    %[v0], %[r]\n\t"
        "mulps    %[v1], %[t]\n\t"
        "addps    %[t], %[r]\n\t"          // y0 h0 + y1 h1
        "movups   %[a_shifted], %[t]\n\t"  // y2 y3 y4 y5
        "movups   %[b_shifted], %[w]\n\t"  // y6 y7 y8 y9
        "unpckhps %[w], %[t]\n\t"          // y4 y8 y5 y9
        "movaps   %[u], %[w]\n\t"
        "unpcklps %[t], %[u]\n\t"  // y2 y4 y6 y8
        "unpckhps %[t], %[w]\n\t"  // y3 y5 y7 y9
        "mulps    %[v2], %[u]\n\t"
        "addps    %[u], %[r]\n\t"  // + y2 h2
        "mulps    %[v3], %[w]\n\t"
        "addps    %[w], %[r]\n\t"  // + y3 h3
        "movups   %[r], %[out]"
        : [out] "=m"(*reinterpret_cast<float(*)[4]>(o)), [r] "=&x"(r), [t] "=&x"(t), [u] "=&x"(u), [w] "=&x"(w)
        : [a] "m"(*reinterpret_cast<const float(*)[4]>(y)), [b] "m"(*reinterpret_cast<const float(*)[4]>(y + 4)),
          [a_shifted] "m"(*reinterpret_cast<const float(*)[4]>(y + 2)),
          [b_shifted] "m"(*reinterpret_cast<const float(*)[4]>(y + 6)), [v0] "x"(v0), [v1] "x"(v1), [v2] "x"(v2),
          [v3] "x"(v3));
    y += 8;
    o += 4;
  } while (--steps != 0);

  // The last four outputs in double precision, rounded once each: two of them reach past the end of
  // the column to its first samples, and a vector step for the other two would read past x[n-1].
  const float* L = D4_LOW;  // h0, h1, h2, h3
  out[half - 4] = static_cast<float>(odd_low_sum(x, half - 4));
  out[half - 3] = static_cast<float>(odd_low_sum(x, half - 3));
  out[half - 2] = static_cast<float>(((product(L[1], x[n - 2]) + product(L[2], x[n - 1])) + product(L[0], x[n - 3])) +
                                     product(L[3], x[0]));
  out[half - 1] =
      static_cast<float>(((product(L[3], x[2]) + product(L[2], x[1])) + product(L[0], x[n - 1])) + product(L[1], x[0]));
}
