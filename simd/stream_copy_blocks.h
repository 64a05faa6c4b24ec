// The block copy with stores that bypass the caches, with which suppress_detail_sse writes its result
// back: count/32 whole blocks of 32 floats. Its requirements are in its source.
#pragma once

#include <cstdint>

void stream_copy_blocks(float* dst, const float* src, uint32_t count);
