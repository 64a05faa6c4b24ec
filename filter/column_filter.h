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
#include "filter/column_engine.h"
#include "filter/kernels.h"

// Reads ycp_edit, prev_image and next_image; writes rows 0..h-1, columns 0..w-1 of ycp_temp and
// nothing else. Needs the work buffers and 1 <= w <= max_w, 0 <= h <= COLUMN_LEN.
void column_filter(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                   const PIXEL_YC* next_image, int16_t th2d, int16_t th3d);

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
// as column_filter_stripe on images whose y are these planes, with the kernels of the variant whose
// bits the engine gives. The blocks are cleaned by the engine's cleaner, in the caller's context;
// needs the calling thread's work buffers.
void column_filter_planes(const column_engine& engine, column_context& context, const luma_planes& planes, int16_t th2d,
                          int16_t th3d, int32_t first, int32_t end);
