// The row decisions of the replacement rule (filter/replacement_rule.h) on a block of the tool's
// luma planes, sixteen columns to a register: the decider (block_decider_fn) of the AVX2 engine, the
// same samples written as decide_plane_block writes. The tool's code alone, in the x86-64 builds:
// "Veltrane.auf" never contains it. AVX2 code: call only where avx2_runs_here() (avx2_support.h)
// holds.
#pragma once

#include <cstdint>

#include "filter/column_engine.h"

void decide_block_avx2(const luma_planes& planes, const float (*candidates)[COLUMN_BLOCK], int32_t h, int32_t c0,
                       int32_t count, replacement_floors floors);
