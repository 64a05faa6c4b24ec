#include <immintrin.h>

#include <cstdint>

#include "tool/engine/lane_arithmetic.h"
#include "tool/engine/lane_kernels.h"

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

// The window of five coefficients that starts (forward test) or ends (backward test) at the tested
// one: d0 the tested coefficients, d1..d4 those one to four rows away. The result's sign bit is set
// in each lane whose window alternates and is close. Signs are compared by their sign bits alone, as
// suppress_detail_sse compares them, so a zero counts as positive or negative by its sign bit: d2 and
// d4 share d0's sign bit, d1 and d3 have the other one. The magnitude masks are all ones or all zeros,
// so the AND with the alternation's bits leaves the sign bit as the whole decision.
__m256 window_mask(__m256 d0, __m256 d1, __m256 d2, __m256 d3, __m256 d4, const window_limits& limits) {
  __m256 close =
      _mm256_and_ps(closer_than(d1, d0, limits.c, limits.abs_mask), closer_than(d2, d0, limits.b, limits.abs_mask));
  close = _mm256_and_ps(close, closer_than(d4, d0, limits.a, limits.abs_mask));
  const __m256 other_sign = _mm256_and_ps(_mm256_xor_ps(d0, d1), _mm256_xor_ps(d0, d3));
  const __m256 same_sign = _mm256_or_ps(_mm256_xor_ps(d0, d2), _mm256_xor_ps(d0, d4));  // sign bit clear
  return _mm256_and_ps(close, _mm256_andnot_ps(same_sign, other_sign));
}

// The tested coefficients, +0.0 in every lane whose mask has its sign bit set.
__m256 cleared(__m256 tested, __m256 mask) { return _mm256_blendv_ps(tested, _mm256_setzero_ps(), mask); }

}  // namespace

// The coefficient of row p becomes +0.0 where the forward test (rows p..p+4) or the backward test
// (rows p-4..p) holds, both on the entry values. Rows are tested in order and written in place: the
// window holds the entry values of the four rows before p, which are already rewritten, and of the
// four after it, so each row is read once and written once and no scratch copy is needed. Rows 0..3
// have only the forward test, rows count-4..count-1 only the backward one.
void suppress_detail_avx2(uint32_t count, float* line, uint32_t stride, float a, float b, float c) {
  const window_limits limits = {_mm256_set1_ps(a), _mm256_set1_ps(b), _mm256_set1_ps(c),
                                _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff))};
  float* band = row_at(line, stride, count);

  // before[i] and after[i]: the entry values i + 1 rows before and after the tested row.
  __m256 before[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
  __m256 tested = load_row(band, stride, 0);
  __m256 after[4] = {load_row(band, stride, 1), load_row(band, stride, 2), load_row(band, stride, 3),
                     load_row(band, stride, 4)};
  auto advance = [&](uint32_t p) {
    before[3] = before[2];
    before[2] = before[1];
    before[1] = before[0];
    before[0] = tested;
    tested = after[0];
    after[0] = after[1];
    after[1] = after[2];
    after[2] = after[3];
    if (p + 5 < count) after[3] = load_row(band, stride, p + 5);
  };
  auto forward = [&] { return window_mask(tested, after[0], after[1], after[2], after[3], limits); };
  auto backward = [&] { return window_mask(tested, before[0], before[1], before[2], before[3], limits); };

  uint32_t p = 0;
  for (; p < 4; advance(p++)) store_row(band, stride, p, cleared(tested, forward()));
  for (; p + 4 < count; advance(p++)) store_row(band, stride, p, cleared(tested, _mm256_or_ps(forward(), backward())));
  for (; p < count; advance(p++)) store_row(band, stride, p, cleared(tested, backward()));
}
