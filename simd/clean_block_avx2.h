// The eight-column cleaner: COLUMN_STEPS as the SSE variant makes its calls, for eight neighbouring
// columns at once (lane_kernels_avx2.h). Every candidate it writes has the bits that the SSE kernels
// give for that row of that column, so it is a way of computing VARIANT_SSE, not a variant of its
// own. The tool's code alone, in the x86-64 builds: "Veltrane.auf" never contains it. AVX2 code: call
// only where avx2_runs_here() (avx2_support.h) holds.
#pragma once

#include <cstdint>

#include "filter/column_engine.h"

// Eight columns of COLUMN_LEN samples, row r at columns + r * stride (32-byte aligned rows, stride a
// multiple of 8), through COLUMN_STEPS, with the suppression limits SUPPRESS_A, SUPPRESS_B and
// SUPPRESS_C: every row then holds its candidate. The columns stand for line1; line0 and line2 are
// rows of eight floats in work (2 * COLUMN_LEN * 8 floats, on a 32-byte boundary).
void clean_columns_avx2(float* columns, uint32_t stride, float* work);

// The block cleaner (block_cleaner_fn) by eight columns at once: every row of columns 0..count-1 of
// the block becomes its candidate, rows 0..h-1 among them, bit for bit what the SSE kernels give. Runs
// as two halves of eight columns, the second only where count > 8; the spare columns of a half that
// runs become candidates too, finite where their samples are. Takes none of the engine's kernels:
// only an engine of the SSE variant has it as its cleaner.
void clean_block_avx2(const column_engine& engine, float (*rows)[COLUMN_BLOCK], int32_t h, int32_t count, float* work);
