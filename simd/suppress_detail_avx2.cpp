#include <immintrin.h>

#include <cstdint>

#include "simd/lane_arithmetic_avx2.h"
#include "simd/lane_kernels_avx2.h"

namespace {

// The limits as vectors, and the mask that clears a sign bit.
struct window_limits {
  __m256 a, b, c;
  __m256 abs_mask;
};

// |other - tested| < limit, lane by lane: the difference rounded once to single precision, its sign
// bit cleared, compared strictly, as suppress_detail_sse compares.
__m256 closer_than(__m256 other, __m256 tested, __m256 limit, __m256 abs_mask) {
  return _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(other, tested), abs_mask), limit, _CMP_LT_OS);
}

// The four conditions between the coefficients of row p and of one later row, d = 1..4 rows on,
// each in the sign bit of its lane: set where the pair passes both the sign condition and the
// magnitude condition of that distance (d = 3 has only the sign condition). Signs are compared by
// their sign bits alone, as suppress_detail_sse compares them, so a zero counts as positive or
// negative by its sign bit: rows 1 and 3 on must have the other sign bit, rows 2 and 4 on the same.
struct pair_conditions {
  __m256 one, two, three, four;
};

pair_conditions conditions(__m256 d0, __m256 d1, __m256 d2, __m256 d3, __m256 d4, const window_limits& limits) {
  return {_mm256_and_ps(closer_than(d1, d0, limits.c, limits.abs_mask), _mm256_xor_ps(d0, d1)),
          _mm256_andnot_ps(_mm256_xor_ps(d0, d2), closer_than(d2, d0, limits.b, limits.abs_mask)),
          _mm256_xor_ps(d0, d3),
          _mm256_andnot_ps(_mm256_xor_ps(d0, d4), closer_than(d4, d0, limits.a, limits.abs_mask))};
}

// The tested coefficients, +0.0 in every lane whose mask has its sign bit set.
__m256 cleared(__m256 tested, __m256 mask) { return _mm256_blendv_ps(tested, _mm256_setzero_ps(), mask); }

}  // namespace

// The coefficient of row p becomes +0.0 where the forward test (its window is rows p..p+4) or the
// backward test (rows p-4..p) holds, both on the entry values.
//
// Both tests are made of conditions between two rows: the forward test at p of those between p and
// p+1, p+2, p+3, p+4, the backward test at q of those between q-1 and q, q-2 and q, q-3 and q, q-4 and
// q. A pair's condition is the same from either end: the sign bits differ or not either way, and
// rounding to nearest is symmetric, so |x - y| and |y - x| round to the same magnitude. So each pair
// is tested once, when its earlier row is the tested one, and the backward tests of the next four rows
// collect their conditions as they come: every row is read once, in order, and written in place, the
// entry values that later rows need staying in registers, with no scratch copy.
void suppress_detail_avx2(uint32_t count, float* line, uint32_t stride, float a, float b, float c) {
  const window_limits limits = {_mm256_set1_ps(a), _mm256_set1_ps(b), _mm256_set1_ps(c),
                                _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff))};
  float* band = row_at(line, stride, count);

  // The entry values of rows p..p+4.
  __m256 d0 = load_row(band, stride, 0), d1 = load_row(band, stride, 1), d2 = load_row(band, stride, 2),
         d3 = load_row(band, stride, 3), d4 = _mm256_setzero_ps();
  // The backward tests of rows p, p+1, p+2 and p+3 as far as the rows before p decide them.
  __m256 backward0 = _mm256_setzero_ps(), backward1 = _mm256_setzero_ps(), backward2 = _mm256_setzero_ps(),
         backward3 = _mm256_setzero_ps();

  // Row p with its forward test, its backward test or both; where the window reaches past the band,
  // a row of zeros stands in for the rows beyond it, whose conditions no test of the band uses.
  auto test_row = [&](uint32_t p, bool forward, bool backward) {
    d4 = p + 4 < count ? load_row(band, stride, p + 4) : _mm256_setzero_ps();
    const pair_conditions pairs = conditions(d0, d1, d2, d3, d4, limits);
    __m256 mask = _mm256_setzero_ps();
    if (forward) {
      mask = _mm256_and_ps(_mm256_and_ps(pairs.one, pairs.two), _mm256_and_ps(pairs.three, pairs.four));
    }
    if (backward) mask = _mm256_or_ps(mask, backward0);
    store_row(band, stride, p, cleared(d0, mask));

    backward0 = _mm256_and_ps(backward1, pairs.one);
    backward1 = _mm256_and_ps(backward2, pairs.two);
    backward2 = _mm256_and_ps(backward3, pairs.three);
    backward3 = pairs.four;
    d0 = d1;
    d1 = d2;
    d2 = d3;
    d3 = d4;
  };

  uint32_t p = 0;
  for (; p < 4; ++p) test_row(p, true, false);
  for (; p + 4 < count; ++p) test_row(p, true, true);
  for (; p < count; ++p) test_row(p, false, true);
}
