// The per-frame dot-crawl filter: every pixel column except the first and the last runs through the
// eight wavelet kernel calls, and a pixel's luma takes its cleaned candidate where it stands out both
// from a horizontal neighbour (th2d) and from the previous or next frame (th3d).
#pragma once

#include <cstdint>

#include "editor/host_records.h"
#include "filter/kernels.h"

// Reads ycp_edit, prev_image and next_image; writes rows 0..h-1, columns 0..w-1 of ycp_temp and
// nothing else. Needs the work buffers and 1 <= w <= max_w, 0 <= h <= COLUMN_LEN.
void column_filter(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                   const PIXEL_YC* next_image, int16_t th2d, int16_t th3d);

// Columns are loaded and decided a block at a time. A pixel column is strided, one pixel every
// max_w, so every row of it lies in another cache line and usually another page of each image; a
// block's columns share those rows. The kernels still run column by column, through line1.
constexpr int32_t COLUMN_BLOCK = 16;

// Columns first..end-1 of the same frame, exactly as column_filter writes them (column 0 and column
// w-1 copied, every other column filtered): every column is filtered from the three input images
// alone, so stripes that cover columns 0..w-1 between them make column_filter's frame bit for bit,
// whichever thread runs each stripe, provided each thread has its own work buffers.
void column_filter_stripe(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                          const PIXEL_YC* next_image, int16_t th2d, int16_t th3d, int32_t first, int32_t end);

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
