// The per-frame dot-crawl filter: every pixel column except the first and the last runs through the
// eight wavelet kernel calls, and a pixel's luma takes its cleaned candidate where it stands out both
// from a horizontal neighbour (th2d) and from the previous or next frame (th3d).
//
// One filter, two layouts of the luma it reads: the editor's images of PIXEL_YC (the plug-in), and
// planes of 16-bit samples on the editor's scale (the command-line tool, which keeps a frame's other
// samples as it read them). Both take the same decisions on the same candidates, bit for bit.
#pragma once

#include <cstdint>

#include "editor/host_records.h"
#include "filter/kernels.h"

// Reads ycp_edit, prev_image and next_image; writes rows 0..h-1, columns 0..w-1 of ycp_temp and
// nothing else. Needs the work buffers and 1 <= w <= max_w, 0 <= h <= COLUMN_LEN.
void column_filter(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                   const PIXEL_YC* next_image, int16_t th2d, int16_t th3d);

// Columns are loaded, cleaned and decided a block at a time. A pixel column is strided, one sample
// every row pitch, so every row of it lies in another cache line and usually another page of each
// image; a block's columns share those rows, and a block's row is one contiguous load.
constexpr int32_t COLUMN_BLOCK = 16;

// Columns first..end-1 of the same frame, exactly as column_filter writes them (column 0 and column
// w-1 copied, every other column filtered): every column is filtered from the three input images
// alone, so stripes that cover columns 0..w-1 between them make column_filter's frame bit for bit,
// whichever thread runs each stripe, provided each thread has its own work buffers.
void column_filter_stripe(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                          const PIXEL_YC* next_image, int16_t th2d, int16_t th3d, int32_t first, int32_t end);

// A frame's luma and its neighbours' as planes of 16-bit samples on the editor's scale, and the plane
// the filtered luma goes to: sample (r, c) of each is at [r * pitch + c]. w and h are the size to
// filter, as the frame procedure rounds it (1 <= w <= pitch, 0 <= h <= COLUMN_LEN).
struct luma_planes {
  const int16_t* current;
  const int16_t* prev;
  const int16_t* next;
  int16_t* out;
  int32_t pitch;
  int32_t w;
  int32_t h;
};

// column_filter_stripe on planes: rows 0..h-1 of columns first..end-1 of out, every sample written,
// the current plane's, or the candidate where both tests hold. The same decisions and the same bits
// as column_filter_stripe on images whose y are these planes. Needs the work buffers; the blocks are
// cleaned by plane_block_cleaner.
void column_filter_planes(int32_t cpu_variant, const luma_planes& planes, int16_t th2d, int16_t th3d, int32_t first,
                          int32_t end);

// A block of columns as the cleaner sees it: row-major, rows[r][j] the sample of row r of the
// block's column j, on a 32-byte boundary (each row's halves, columns 0..7 and 8..15, are 32
// contiguous bytes each). All COLUMN_LEN rows hold samples: rows h..COLUMN_LEN-1 of a short frame are
// filled by the loader from the column's own rows. Columns count..COLUMN_BLOCK-1 hold zeros.
//
// A cleaner replaces rows 0..h-1 of columns 0..count-1 by their candidates, bit for bit what the
// eight kernel calls of COLUMN_STEPS through kernel_table at the variant give for that column's
// COLUMN_LEN samples in line1. It may replace every row of those columns, and must leave the other
// columns finite. It may use the calling thread's work lines and nothing else of the filter.
using block_cleaner_fn = void (*)(float (*rows)[COLUMN_BLOCK], int32_t h, int32_t count, int32_t variant);

// The cleaner of the kernel table: the block transposed into columns, each column through line1 and
// the eight kernel calls, and back.
void clean_block_columns(float (*rows)[COLUMN_BLOCK], int32_t h, int32_t count, int32_t variant);

// The cleaner column_filter_planes uses: clean_block_columns unless a program chose another once at
// start, before filtering. column_filter always cleans with clean_block_columns.
extern block_cleaner_fn plane_block_cleaner;

// One of the eight kernel calls that turn the samples in line1 into the candidates in line1: the
// operation it calls through kernel_table and the call, with column_filter's arguments.
struct column_step {
  kernel_operation operation;
  void (*call)(int32_t variant);
};

// The eight calls in the order column_filter makes them. Benchmarks run them from here, alone or in
// part, so that what they time is the column filter's own sequence.
constexpr int32_t COLUMN_STEP_COUNT = 8;
extern const column_step COLUMN_STEPS[COLUMN_STEP_COUNT];

// COLUMN_STEPS one after the other, under the variant: line1 from samples to candidates. Needs the
// work buffers.
void clean_column(int32_t variant);
