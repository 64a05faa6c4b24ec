#include "simd/decide_block_avx2.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/column_filter.h"
#include "filter/replacement_rule.h"

// Everything here has internal linkage, so that no AVX2-compiled copy of an inline function can be
// the one the linker keeps for callers that run without AVX2.
namespace {

static_assert(COLUMN_BLOCK == 16, "a block's row is one register of sixteen 16-bit samples");

// The row of the block the decisions read and write: the current plane's samples from column c0 - 1
// to c0 + 16, the neighbours' and the output's from c0, each advanced a row at a time.
struct block_row {
  const int16_t* current;
  const int16_t* prev;
  const int16_t* next;
  int16_t* out;
};

// |a - b| >= floor for unsigned 16-bit magnitudes: the larger minus the smaller never wraps, and an
// unsigned maximum equal to the magnitude means the floor is not above it.
inline __m256i exceeds(__m256i a, __m256i b, __m256i floor) {
  const __m256i magnitude = _mm256_sub_epi16(_mm256_max_epi16(a, b), _mm256_min_epi16(a, b));
  return _mm256_cmpeq_epi16(_mm256_max_epu16(magnitude, floor), magnitude);
}

inline __m256i load16(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Truncated toward zero through a 64-bit integer, low 16 bits kept: candidate_to_luma
// (filter/candidate_to_luma.h), for the lanes whose 32-bit truncation is undefined.
int16_t wide_candidate_to_luma(float candidate) {
  const int64_t whole = static_cast<int64_t>(candidate);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(whole)));
}

// One row of sixteen samples. The 32-bit truncation keeps the low 16 bits of the 64-bit one wherever
// it is defined; where it is not (beyond 2^31 in magnitude) it gives 0x80000000, which also stands
// for -2^31 itself. A lane that takes such a candidate is converted again on its own: the portable
// code's sample by sample decision of a row that holds one, at the cost of one test per row.
inline void decide_row16(const block_row& row, const float* candidates, __m256i spatial, __m256i temporal) {
  const __m256i here = load16(row.current + 1);
  const __m256i takes = _mm256_and_si256(
      _mm256_or_si256(exceeds(here, load16(row.current), spatial), exceeds(here, load16(row.current + 2), spatial)),
      _mm256_or_si256(exceeds(here, load16(row.prev), temporal), exceeds(here, load16(row.next), temporal)));
  const __m256i low = _mm256_cvttps_epi32(_mm256_load_ps(candidates));
  const __m256i high = _mm256_cvttps_epi32(_mm256_load_ps(candidates + 8));
  const __m256i low16 = _mm256_set1_epi32(0xffff);
  // packus works within each 128-bit half: lanes come out as 0-3, 8-11, 4-7, 12-15, put in order
  // by the permutation of 64-bit quarters.
  const __m256i luma =
      _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_and_si256(low, low16), _mm256_and_si256(high, low16)), 0xd8);
  const __m256i undefined = _mm256_set1_epi32(INT32_MIN);
  const __m256i beyond = _mm256_permute4x64_epi64(
      _mm256_packs_epi32(_mm256_cmpeq_epi32(low, undefined), _mm256_cmpeq_epi32(high, undefined)), 0xd8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.out), _mm256_blendv_epi8(here, luma, takes));
  const __m256i again = _mm256_and_si256(beyond, takes);
  if (_mm256_testz_si256(again, again)) return;
  const uint32_t lanes = static_cast<uint32_t>(_mm256_movemask_epi8(again));
  for (int32_t j = 0; j < COLUMN_BLOCK; ++j) {
    if ((lanes >> (2 * j)) & 1u) row.out[j] = wide_candidate_to_luma(candidates[j]);
  }
}

inline void advance(block_row& row, ptrdiff_t pitch) {
  row.current += pitch;
  row.prev += pitch;
  row.next += pitch;
  row.out += pitch;
}

}  // namespace

// A whole block reads and writes its rows in place. A short one, the last of a stripe, may end at
// the end of a plane, where sixteen samples from c0 lie partly beyond it: its rows are copied into
// rows of sixteen first, and only its count samples copied out.
void decide_block_avx2(const luma_planes& planes, const float (*candidates)[COLUMN_BLOCK], int32_t h, int32_t c0,
                       int32_t count, replacement_floors floors) {
  const __m256i spatial = _mm256_set1_epi16(static_cast<int16_t>(floors.spatial));
  const __m256i temporal = _mm256_set1_epi16(static_cast<int16_t>(floors.temporal));
  const ptrdiff_t pitch = planes.pitch;
  block_row row{planes.current + c0 - 1, planes.prev + c0, planes.next + c0, planes.out + c0};
  if (count == COLUMN_BLOCK) {
    for (int32_t r = 0; r < h; ++r, advance(row, pitch)) decide_row16(row, candidates[r], spatial, temporal);
    return;
  }
  alignas(32) int16_t current[COLUMN_BLOCK + 2] = {};
  alignas(32) int16_t prev[COLUMN_BLOCK] = {};
  alignas(32) int16_t next[COLUMN_BLOCK] = {};
  alignas(32) int16_t out[COLUMN_BLOCK];
  const block_row copied{current, prev, next, out};
  const size_t bytes = static_cast<size_t>(count) * sizeof(int16_t);
  for (int32_t r = 0; r < h; ++r, advance(row, pitch)) {
    std::memcpy(current, row.current, bytes + 2 * sizeof(int16_t));
    std::memcpy(prev, row.prev, bytes);
    std::memcpy(next, row.next, bytes);
    decide_row16(copied, candidates[r], spatial, temporal);
    std::memcpy(row.out, out, bytes);
  }
}
