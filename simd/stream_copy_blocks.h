// The block copies with which suppress_detail_sse writes its result back: count/32 whole blocks of 32
// floats, both arrays on 16-byte boundaries, count at least 32.
//
// Veltrane.auf writes the band back with stores that bypass the caches. The next kernel reads the
// band at once, though, and on some processors those stores cost several times the whole suppression;
// a program of ours that runs the filter itself may therefore choose ordinary stores, which give the
// same bits.
#pragma once

#include <cstdint>

// Stores that bypass the caches (movntps), without a fence: the only reader is the calling thread.
void stream_copy_blocks(float* dst, const float* src, uint32_t count);
// Ordinary stores (movaps).
void cached_copy_blocks(float* dst, const float* src, uint32_t count);

using block_copy_fn = void (*)(float* dst, const float* src, uint32_t count);

// The copy suppress_detail_sse writes back with: stream_copy_blocks unless a program chose otherwise
// before filtering. The plug-in never changes it.
extern block_copy_fn sse_copy_back;
