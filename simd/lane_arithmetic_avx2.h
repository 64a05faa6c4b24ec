// The arithmetic the eight-lane kernels share: rows of eight columns, and one output row as the sum
// the SSE variant forms for that output, in each of its two precisions. For the *_avx2.cpp sources
// only: everything here has internal linkage (an unnamed namespace), so each source gets its own copy
// and the linker can never hand AVX2-compiled code to a caller that runs without AVX2.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

// Row r of an array of rows of eight floats with the given stride.
inline const float* row_at(const float* rows, uint32_t stride, uint32_t r) {
  return rows + static_cast<size_t>(r) * stride;
}
inline float* row_at(float* rows, uint32_t stride, uint32_t r) { return rows + static_cast<size_t>(r) * stride; }

inline __m256 load_row(const float* rows, uint32_t stride, uint32_t r) {
  return _mm256_load_ps(row_at(rows, stride, r));
}
inline void store_row(float* rows, uint32_t stride, uint32_t r, __m256 v) {
  _mm256_store_ps(row_at(rows, stride, r), v);
}

// The sum of the SSE kernels' vector lanes: ((h0 v0 + h1 v1) + h2 v2) + h3 v3, every product and
// every partial sum rounded to single precision. The terms come in the SSE kernel's order for the
// output; what order the two operands of one product or one sum take changes nothing.
inline __m256 single_sum(float h0, __m256 v0, float h1, __m256 v1, float h2, __m256 v2, float h3, __m256 v3) {
  __m256 r = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(h0), v0), _mm256_mul_ps(_mm256_set1_ps(h1), v1));
  r = _mm256_add_ps(r, _mm256_mul_ps(_mm256_set1_ps(h2), v2));
  return _mm256_add_ps(r, _mm256_mul_ps(_mm256_set1_ps(h3), v3));
}

inline __m256 single_sum(float h0, __m256 v0, float h1, __m256 v1) {
  return _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(h0), v0), _mm256_mul_ps(_mm256_set1_ps(h1), v1));
}

// Eight lanes in double precision, four in each register.
struct double_lanes {
  __m256d low, high;  // lanes 0..3 and 4..7
};

// Each lane's h * v: the product of two floats, which a double holds exactly, as the x87 unit forms it.
inline double_lanes exact_products(float h, __m256 v) {
  const __m256d c = _mm256_set1_pd(static_cast<double>(h));
  return {_mm256_mul_pd(c, _mm256_cvtps_pd(_mm256_castps256_ps128(v))),
          _mm256_mul_pd(c, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)))};
}

inline double_lanes add(double_lanes p, double_lanes q) {
  return {_mm256_add_pd(p.low, q.low), _mm256_add_pd(p.high, q.high)};
}

// One rounding to single precision, to nearest, as the x87 unit's store of the finished sum.
inline __m256 round_to_single(double_lanes d) {
  return _mm256_set_m128(_mm256_cvtpd_ps(d.high), _mm256_cvtpd_ps(d.low));
}

// The sum of the SSE kernels' x87 code: exact products, every partial sum rounded to double precision
// (the x87 unit at 53-bit precision: for products of floats no partial sum comes near the ends of the
// double range, where the x87 unit's wider exponent would differ), the result rounded once.
inline __m256 double_sum(float h0, __m256 v0, float h1, __m256 v1, float h2, __m256 v2, float h3, __m256 v3) {
  double_lanes r = add(exact_products(h0, v0), exact_products(h1, v1));
  r = add(r, exact_products(h2, v2));
  return round_to_single(add(r, exact_products(h3, v3)));
}

inline __m256 double_sum(float h0, __m256 v0, float h1, __m256 v1) {
  return round_to_single(add(exact_products(h0, v0), exact_products(h1, v1)));
}

}  // namespace
