#include <xmmintrin.h>

#include "filter/kernels.h"
#include "simd/sse_access.h"
#include "simd/sse_vectors.h"
#include "simd/stream_copy_blocks.h"

namespace {

// The limits and constants every step uses, loaded once per call.
struct window_limits {
  __m128 a, b, c;   // four copies of each limit
  __m128 abs_mask;  // 0x7fffffff in every lane
};

// The lane mask of the windows of five coefficients at four tested positions, left in %[mask]: all
// ones where the signs alternate and the values are close. %[d0] holds the tested coefficients,
// %[d1]..%[d4] those one to four places away (after them for the forward test, before them for the
// backward one); %[d0] and %[d4] are aligned, so %[d4] also serves as an operand.
//
// A magnitude condition: the difference other - tested, rounded to single precision, its sign bit
// cleared, strictly less than the limit.
//
// The signs are compared by their sign bits alone, so a zero counts as positive or negative by its
// sign bit. The four sign conditions (d2 and d4 of d0's sign, d1 and d3 of the other sign) hold
// together exactly where the sign bit of ~e4 & ~e2 & e1 & e3 is set, e_i = d0 ^ d_i. SSE has no test
// of a sign bit alone, every comparison taking -0.0 for +0.0; so that bit is given the magnitude of
// the limit a, and -a < a holds where it is set. Where a is not positive, the magnitude condition
// against a fails in every lane, so the borrowed magnitude never decides a result.
//
// Written in assembly so that the limits and the sign mask stay in registers: the step makes do with
// the four registers beside them (the i686 builds have eight) by reading d2 and d4 twice, where the
// compiler, given intrinsics, kept the limits on the stack.
#define WINDOW_MASK_STEPS                                        \
  "movaps   %[d0], %[tested]\n\t"                                \
  "movups   %[d1], %[signs]\n\t"                                 \
  "movaps   %[signs], %[mask]\n\t"                               \
  "subps    %[tested], %[mask]\n\t"                              \
  "andps    %[abs], %[mask]\n\t"                                 \
  "cmpltps  %[c], %[mask]\n\t"       /* |d1 - d0| < c */         \
  "xorps    %[tested], %[signs]\n\t" /* e1 */                    \
  "movups   %[d3], %[other]\n\t"                                 \
  "xorps    %[tested], %[other]\n\t" /* e3 */                    \
  "andps    %[other], %[signs]\n\t"                              \
  "movups   %[d2], %[other]\n\t"                                 \
  "subps    %[tested], %[other]\n\t"                             \
  "andps    %[abs], %[other]\n\t"                                \
  "cmpltps  %[b], %[other]\n\t" /* |d2 - d0| < b */              \
  "andps    %[other], %[mask]\n\t"                               \
  "movups   %[d2], %[other]\n\t"                                 \
  "xorps    %[tested], %[other]\n\t" /* e2 */                    \
  "andnps   %[signs], %[other]\n\t"                              \
  "movaps   %[d4], %[signs]\n\t"                                 \
  "subps    %[tested], %[signs]\n\t"                             \
  "andps    %[abs], %[signs]\n\t"                                \
  "cmpltps  %[a], %[signs]\n\t" /* |d4 - d0| < a */              \
  "andps    %[signs], %[mask]\n\t"                               \
  "movaps   %[tested], %[signs]\n\t"                             \
  "xorps    %[d4], %[signs]\n\t"    /* e4 */                     \
  "andnps   %[other], %[signs]\n\t" /* the signs alternate */    \
  "movaps   %[abs], %[other]\n\t"                                \
  "andnps   %[signs], %[other]\n\t" /* that sign bit alone */    \
  "orps     %[a], %[other]\n\t"     /* -a there, +a elsewhere */ \
  "cmpltps  %[a], %[other]\n\t"                                  \
  "andps    %[other], %[mask]\n\t"

// The operands of WINDOW_MASK_STEPS: the window of the four positions at d, `step` = 1 looking
// ahead, -1 looking back.
#define WINDOW_OPERANDS(d, step)                                                                                   \
  [d0] "m"(*reinterpret_cast<const float(*)[4]>(d)), [d1] "m"(*reinterpret_cast<const float(*)[4]>((d) + (step))), \
      [d2] "m"(*reinterpret_cast<const float(*)[4]>((d) + 2 * (step))),                                            \
      [d3] "m"(*reinterpret_cast<const float(*)[4]>((d) + 3 * (step))),                                            \
      [d4] "m"(*reinterpret_cast<const float(*)[4]>((d) + 4 * (step))), [a] "x"(limits.a), [b] "x"(limits.b),      \
      [c] "x"(limits.c), [abs] "x"(limits.abs_mask)

// Four single-precision stores; through a volatile pointer so that the compiler cannot merge them
// into one vector store.
void fill_slot(volatile float* slot, float limit) {
  slot[0] = limit;
  slot[1] = limit;
  slot[2] = limit;
  slot[3] = limit;
}

// The detail band (line + count), line0 and the broadcast slots must begin on 16-byte boundaries;
// count a multiple of 4, at least 32 and at most the length of line0. Four positions per step, with
// no branch but the loop counter: every lane computes all conditions.
__attribute__((always_inline)) inline void suppress_detail_copying(uint32_t count, float* line, float a, float b,
                                                                   float c, block_copy_fn copy_back) {
  fill_slot(broadcast_slot_a, a);
  fill_slot(broadcast_slot_b, b);
  fill_slot(broadcast_slot_c, c);
  const window_limits limits = {_mm_load_ps(broadcast_slot_a), _mm_load_ps(broadcast_slot_b),
                                _mm_load_ps(broadcast_slot_c),
                                load_unaligned(reinterpret_cast<const float*>(ABS_MASK_SSE))};

  const float* detail = line + count;
  float* scratch = line0;
  const uint32_t steps = (count - 4) / 4;

  // Forward test at positions 0..count-5: the window starts at the tested position. Its zeros go to
  // the scratch copy, so both tests read only the entry values.
  const float* d = detail;
  float* s = scratch;
  uint32_t left = steps;
  do {
    __m128 tested, mask, signs, other;
    __asm__(WINDOW_MASK_STEPS
            "andnps   %[tested], %[mask]\n\t"
            "movaps   %[mask], %[s]"
            : [s] "=m"(*reinterpret_cast<float(*)[4]>(s)), [tested] "=&x"(tested), [mask] "=&x"(mask),
              [signs] "=&x"(signs), [other] "=&x"(other)
            : WINDOW_OPERANDS(d, 1));
    d += 4;
    s += 4;
  } while (--left != 0);
  _mm_store_ps(scratch + count - 4, _mm_load_ps(detail + count - 4));

  // Backward test at positions 4..count-1: the window ends at the tested position.
  d = detail + 4;
  s = scratch + 4;
  left = steps;
  do {
    __m128 tested, mask, signs, other;
    __asm__(WINDOW_MASK_STEPS
            "movaps   %[s], %[tested]\n\t"
            "andnps   %[tested], %[mask]\n\t"
            "movaps   %[mask], %[s]"
            : [s] "+m"(*reinterpret_cast<float(*)[4]>(s)), [tested] "=&x"(tested), [mask] "=&x"(mask),
              [signs] "=&x"(signs), [other] "=&x"(other)
            : WINDOW_OPERANDS(d, -1));
    d += 4;
    s += 4;
  } while (--left != 0);

  // Whole blocks of 32 go back with the block copy, the values after the last block with ordinary
  // stores.
  float* band = line + count;
  copy_back(band, scratch, count);
  for (uint32_t i = count & ~31u; i < count; i += 4) _mm_store_ps(band + i, _mm_load_ps(scratch + i));
}

}  // namespace

// The plug-in's: stores that bypass the caches.
void suppress_detail_sse(uint32_t count, float* line, float a, float b, float c) {
  suppress_detail_copying(count, line, a, b, c, stream_copy_blocks);
}

void suppress_detail_sse_cached(uint32_t count, float* line, float a, float b, float c) {
  suppress_detail_copying(count, line, a, b, c, cached_copy_blocks);
}
