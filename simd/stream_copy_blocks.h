// The block copies with which suppress_detail_sse writes its result back: count/32 whole blocks of 32
// floats, both arrays on 16-byte boundaries, count at least 32.
//
// Veltrane.auf writes the band back with stores that bypass the caches. The next kernel reads the
// band at once, though, and on some processors those stores cost several times the whole suppression;
// the tool's column engine therefore takes suppress_detail_sse_cached, which writes back with
// ordinary stores and gives the same bits.
#pragma once

#include <cstdint>

// Stores that bypass the caches (movntps), without a fence: the only reader is the calling thread.
void stream_copy_blocks(float* dst, const float* src, uint32_t count);
// Ordinary stores (movaps).
void cached_copy_blocks(float* dst, const float* src, uint32_t count);

using block_copy_fn = void (*)(float* dst, const float* src, uint32_t count);

// suppress_detail_sse with its copy-back by cached_copy_blocks: the same contract and the same bits.
// Not in kernel_table: the plug-in's kernel keeps its streaming stores.
void suppress_detail_sse_cached(uint32_t count, float* line, float a, float b, float c);
