// The eight-column engine: the column filter's eight kernel calls, as the SSE variant makes them,
// for eight neighbouring columns at once (lane_kernels.h). Every candidate it writes has the bits
// that the SSE kernels give for that row of that column, so it is a way of computing VARIANT_SSE,
// not a variant of its own. AVX2 code: call only where avx2_runs_here() (avx2_support.h) holds.
#pragma once

#include <cstdint>

#include "filter/column_filter.h"

// Eight columns of COLUMN_LEN samples, row r at columns + r * stride (32-byte aligned rows, stride a
// multiple of 8), through forward, low rebuild, forward, suppression of both detail bands, inverse,
// odd-phase low and inverse, with the suppression limits SUPPRESS_A, SUPPRESS_B and SUPPRESS_C: every
// row then holds its candidate. Uses this thread's engine lines.
void clean_columns_avx2(float* columns, uint32_t stride);

// The column filter's block cleaner (block_cleaner_fn) by the engine: every row of columns 0..count-1
// of the block becomes its candidate, rows 0..h-1 among them, bit for bit what the SSE kernels give.
// Runs as two halves of eight columns, the second only where count > 8; the spare columns of a half
// that runs become candidates too, finite where their samples are. Under any variant but VARIANT_SSE
// it hands the block to clean_block_columns, the kernel table's cleaner.
void clean_block_avx2(float (*rows)[COLUMN_BLOCK], int32_t h, int32_t count, int32_t variant);
