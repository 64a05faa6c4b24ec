// The column filter's five operations for eight neighbouring columns at once, one column per 32-bit
// lane of a 256-bit register, as the SSE variant computes them: lane j of every output row holds,
// bit for bit, what the SSE kernel gives for that row of column j. Each output row takes, per lane,
// the products and sums the SSE kernel forms for that output, in its order and its precision (single
// precision where the SSE kernel uses a vector lane, double precision rounded once where it uses x87
// code), so no lane ever needs a shuffle: a row of the eight columns is eight floats in memory.
//
// Arrays are rows of eight floats: row r of an array at p is p[r * stride .. r * stride + 7], lane j
// the column j. Every row begins on a 32-byte boundary (p aligned, stride a multiple of 8), so that
// the eight columns can be one half of a block of sixteen (stride 16) as well as a line of their own
// (stride 8). AVX2 code: call only where avx2_runs_here() holds. Like the kernels of kernel_table they
// check nothing and allocate nothing; no output array may overlap an input.
#pragma once

#include <cstdint>

// n rows (n even, at least 4) into n rows: the low band in rows 0..n/2-1, the detail band after it.
void dwt_forward_avx2(const float* x, uint32_t x_stride, uint32_t n, float* out, uint32_t out_stride);

// half rows of each band (half at least 1) into 2*half rows; both bands with the stride in_stride.
void dwt_inverse_avx2(const float* low, const float* high, uint32_t in_stride, uint32_t half, float* out,
                      uint32_t out_stride);

// n rows (n even, at least 8) into the n/2 rows of the low band on the odd phase, nothing beyond.
void dwt_odd_low_avx2(const float* x, uint32_t x_stride, uint32_t n, float* out, uint32_t out_stride);

// half rows of a low band (half at least 4) into the 2*half rows rebuilt from it, one row late.
void dwt_low_rebuild_avx2(const float* low, uint32_t low_stride, uint32_t half, float* out, uint32_t out_stride);

// line: count rows of a low band followed by count rows of a detail band (count at least 8); zeroes
// the detail coefficients of each column that the SSE kernel zeroes, in place, and touches neither the
// low band nor any scratch: the entry values it still needs stay in registers.
void suppress_detail_avx2(uint32_t count, float* line, uint32_t stride, float a, float b, float c);
