// The column engine: the entry points with which the command-line tool's plane path cleans columns,
// one plain struct filled once at start and passed by hand to every call that filters, with the
// per-worker context those calls work in. "Veltrane.auf" never uses it: its column_filter reaches
// the kernels through kernel_table at cpu_variant alone (filter/kernels.h).
//
// The eight kernel calls that turn a column's samples into its candidates are one list of steps,
// COLUMN_STEPS, which every way of computing them follows: kernel_table's kernels a column at a time,
// the engine's kernels, and the eight-column AVX2 cleaner of simd/.
#pragma once

#include <cstdint>

#include "filter/kernels.h"
#include "filter/replacement_floors.h"

// Columns are loaded, cleaned and decided a block at a time. A pixel column is strided, one sample
// every row pitch, so every row of it lies in another cache line and usually another page of each
// image; a block's columns share those rows, and a block's row is one contiguous load.
constexpr int32_t COLUMN_BLOCK = 16;

// The three work lines of filter/kernels.h, by the names the steps give them.
enum work_line : int32_t { LINE0, LINE1, LINE2 };

// One of the eight kernel calls: the operation, the line it reads and the line it writes, with
// column_filter's arguments otherwise (COLUMN_LEN samples, HALF_LEN coefficients per band, the limits
// SUPPRESS_A, SUPPRESS_B, SUPPRESS_C). dwt_inverse reads the two bands of its line; suppress_detail
// rewrites the detail band of its line in place (from and to name the same line).
struct column_step {
  kernel_operation operation;
  work_line from;
  work_line to;
};

// The eight calls in the order column_filter makes them: the samples in line1 become the candidates
// in line1. Benchmarks run them from here, alone or in part, so that what they time is the column
// filter's own sequence.
constexpr int32_t COLUMN_STEP_COUNT = 8;
extern const column_step COLUMN_STEPS[COLUMN_STEP_COUNT];

// The five kernels of a column, one entry per operation, each with its operation's contract.
struct column_kernels {
  dwt_forward_fn dwt_forward;
  dwt_inverse_fn dwt_inverse;
  dwt_odd_low_fn dwt_odd_low;
  dwt_low_rebuild_fn dwt_low_rebuild;
  suppress_detail_fn suppress_detail;
};

// What one worker filters in, beside the kernels' own work lines and limits (module state, one set
// per thread: filter/kernels.h): the block of columns, and the cleaner's work area. The caller holds
// one per worker and hands it to every call; nothing in it outlives a block.
struct column_context {
  // The luma of a block's columns as floats, row by row; once cleaned, the candidates in their place.
  alignas(32) float block[COLUMN_LEN][COLUMN_BLOCK];
  // The cleaner's own: the block's columns one after the other for the kernels, which take a column
  // as one line, or the eight-column lines of the AVX2 cleaner.
  alignas(32) float cleaner_work[COLUMN_BLOCK * COLUMN_LEN];
};

struct column_engine;
struct luma_planes;  // filter/column_filter.h

// A block of columns as the cleaner sees it: row-major, rows[r][j] the sample of row r of the
// block's column j, on a 32-byte boundary (each row's halves, columns 0..7 and 8..15, are 32
// contiguous bytes each). All COLUMN_LEN rows hold samples: rows h..COLUMN_LEN-1 of a short frame are
// filled by the loader from the column's own rows. Columns count..COLUMN_BLOCK-1 hold zeros.
//
// A cleaner replaces rows 0..h-1 of columns 0..count-1 by their candidates, bit for bit what
// COLUMN_STEPS through the engine's kernels give for that column's COLUMN_LEN samples in line1. It
// may replace every row of those columns, and must leave the other columns finite. It may use work
// (COLUMN_BLOCK * COLUMN_LEN floats on a 32-byte boundary) and the calling thread's work lines.
using block_cleaner_fn = void (*)(const column_engine& engine, float (*rows)[COLUMN_BLOCK], int32_t h, int32_t count,
                                  float* work);

// The row decisions of a block on planes: rows 0..h-1 of columns c0..c0+count-1 of planes.out, each
// sample the current plane's, or its candidate (candidates[r][c - c0]) where it passes both tests at
// the floors; nothing else written. The floors come by value: a store to the output plane's 16-bit
// samples could otherwise change them as far as the compiler knows, and the loop would read them
// again after every store.
using block_decider_fn = void (*)(const luma_planes& planes, const float (*candidates)[COLUMN_BLOCK], int32_t h,
                                  int32_t c0, int32_t count, replacement_floors floors);

// The tool's entry points: the kernels, the cleaner that runs them over a block (which may compute
// their bits by other means), and the decisions on the cleaned block. Filled once at start
// (tool/engine/tool_engine.h), never changed, and passed to every call.
struct column_engine {
  column_kernels kernels;
  block_cleaner_fn clean_block;
  block_decider_fn decide_block;
};

// kernel_table's column at the variant, cleaned a column at a time: the plug-in's kernels and
// nothing else, the engine a tool's own entries start from.
column_engine kernel_table_engine(int32_t variant);

// The cleaner of the kernels: the block transposed into columns, each column through line1 and
// COLUMN_STEPS on the engine's kernels, and back.
void clean_block_columns(const column_engine& engine, float (*rows)[COLUMN_BLOCK], int32_t h, int32_t count,
                         float* work);

// The decisions of the replacement rule, a row of the block at a time, in portable code.
void decide_plane_block(const luma_planes& planes, const float (*candidates)[COLUMN_BLOCK], int32_t h, int32_t c0,
                        int32_t count, replacement_floors floors);

// One step on the work lines through the engine's kernels. Needs the work buffers.
void run_column_step(const column_engine& engine, const column_step& step);

// COLUMN_STEPS one after the other through the engine's kernels: line1 from samples to candidates.
// Needs the work buffers.
void clean_column(const column_engine& engine);
