#include "tool/formats/byte_luma.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tool {

// The x86-64 builds have SSE2 in their baseline and convert sixteen samples at a time in the same
// arithmetic: pmaddwd forms sample * 1197 + 1 * -19120 (and y * 219 + 16 * 4224) in 32 bits at once.
// The i686 builds, x87 only, and the rest of a row take the scalar forms.
namespace {

#if defined(__SSE2__)
constexpr int32_t VECTOR = 16;

// Eight 16-bit values, each paired with the multiplier of the constant term: value * factor + pair *
// term for the 16-bit halves (factor, term) of factors, shifted right, in 16 bits.
inline __m128i times_plus(__m128i values, __m128i pair, __m128i factors, int shift) {
  const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(values, pair), factors), shift);
  const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(values, pair), factors), shift);
  return _mm_packs_epi32(low, high);  // every result lies within the 16-bit range
}

inline __m128i pair_of(int16_t factor, int16_t term) {
  return _mm_set1_epi32(
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(term)) << 16 | static_cast<uint16_t>(factor)));
}

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// The whole vectors of the row; returns where the scalar rest begins.
int32_t vector_row_to_yc(const uint8_t* samples, int32_t n, int16_t* y) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i factors = pair_of(1197, -19120);
  int32_t c = 0;
  for (; c + VECTOR <= n; c += VECTOR) {
    const __m128i bytes = load(samples + c);
    store(y + c, times_plus(_mm_unpacklo_epi8(bytes, zero), ones, factors, 6));
    store(y + c + 8, times_plus(_mm_unpackhi_epi8(bytes, zero), ones, factors, 6));
  }
  return c;
}

int32_t vector_changed_to_bytes(const int16_t* before, const int16_t* after, int32_t n, uint8_t* samples,
                                int32_t& changed) {
  const __m128i sixteens = _mm_set1_epi16(16);
  const __m128i factors = pair_of(219, 4224);
  int32_t c = 0;
  for (; c + VECTOR <= n; c += VECTOR) {
    const __m128i after_low = load(after + c);
    const __m128i after_high = load(after + c + 8);
    // A byte of ones where the sample keeps its own value.
    const __m128i kept = _mm_packs_epi16(_mm_cmpeq_epi16(load(before + c), after_low),
                                         _mm_cmpeq_epi16(load(before + c + 8), after_high));
    const uint32_t kept_bits = static_cast<uint32_t>(_mm_movemask_epi8(kept));
    if (kept_bits == 0xffff) continue;
    changed += __builtin_popcount(~kept_bits & 0xffff);
    // packus clamps the samples to 0..255.
    const __m128i made =
        _mm_packus_epi16(times_plus(after_low, sixteens, factors, 12), times_plus(after_high, sixteens, factors, 12));
    store(samples + c, _mm_or_si128(_mm_and_si128(kept, load(samples + c)), _mm_andnot_si128(kept, made)));
  }
  return c;
}
#else
int32_t vector_row_to_yc(const uint8_t*, int32_t, int16_t*) { return 0; }
int32_t vector_changed_to_bytes(const int16_t*, const int16_t*, int32_t, uint8_t*, int32_t&) { return 0; }
#endif

}  // namespace

void byte_video_row_to_yc(const uint8_t* samples, int32_t n, int16_t* y) {
  for (int32_t c = vector_row_to_yc(samples, n, y); c < n; ++c) y[c] = byte_video_luma_to_yc(samples[c]);
}

int32_t changed_yc_to_byte_video_row(const int16_t* before, const int16_t* after, int32_t n, uint8_t* samples) {
  int32_t changed = 0;
  for (int32_t c = vector_changed_to_bytes(before, after, n, samples, changed); c < n; ++c) {
    if (after[c] == before[c]) continue;
    samples[c] = byte_video_yc_to_luma(after[c]);
    ++changed;
  }
  return changed;
}

}  // namespace tool
