#include <xmmintrin.h>

#include "simd/stream_copy_blocks.h"

// Each block is read with eight aligned loads, then written with eight stores that bypass the caches.
// No fence follows: the only reader of dst is the calling thread, which sees its own stores.
void stream_copy_blocks(float* dst, const float* src, uint32_t count) {
  uint32_t blocks = count / 32;
  do {
    const __m128 r0 = _mm_load_ps(src);
    const __m128 r1 = _mm_load_ps(src + 4);
    const __m128 r2 = _mm_load_ps(src + 8);
    const __m128 r3 = _mm_load_ps(src + 12);
    const __m128 r4 = _mm_load_ps(src + 16);
    const __m128 r5 = _mm_load_ps(src + 20);
    const __m128 r6 = _mm_load_ps(src + 24);
    const __m128 r7 = _mm_load_ps(src + 28);
    _mm_stream_ps(dst, r0);
    _mm_stream_ps(dst + 4, r1);
    _mm_stream_ps(dst + 8, r2);
    _mm_stream_ps(dst + 12, r3);
    _mm_stream_ps(dst + 16, r4);
    _mm_stream_ps(dst + 20, r5);
    _mm_stream_ps(dst + 24, r6);
    _mm_stream_ps(dst + 28, r7);
    src += 32;
    dst += 32;
  } while (--blocks != 0);
}

void cached_copy_blocks(float* dst, const float* src, uint32_t count) {
  uint32_t blocks = count / 32;
  do {
    for (int i = 0; i < 32; i += 4) _mm_store_ps(dst + i, _mm_load_ps(src + i));
    src += 32;
    dst += 32;
  } while (--blocks != 0);
}
