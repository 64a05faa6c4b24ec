#include "filter/column_filter.h"

#include <cstdint>
#include <cstring>

#include "filter/kernels.h"

// The luma of the two layouts' samples, before the rule that reads and writes it.
inline int16_t luma_of(const PIXEL_YC& pixel) { return pixel.y; }
inline int16_t luma_of(int16_t sample) { return sample; }
inline void set_luma(PIXEL_YC& pixel, int16_t luma) { pixel.y = luma; }
inline void set_luma(int16_t& sample, int16_t luma) { sample = luma; }

#include "filter/replacement_rule.h"

constexpr column_step COLUMN_STEPS[COLUMN_STEP_COUNT] = {
    {OPERATION_DWT_FORWARD, [](int32_t v) { kernel_table.dwt_forward[v](line1, COLUMN_LEN, line2); }},
    {OPERATION_DWT_LOW_REBUILD, [](int32_t v) { kernel_table.dwt_low_rebuild[v](line2, HALF_LEN, line0); }},
    {OPERATION_DWT_FORWARD, [](int32_t v) { kernel_table.dwt_forward[v](line0, COLUMN_LEN, line1); }},
    {OPERATION_SUPPRESS_DETAIL,
     [](int32_t v) { kernel_table.suppress_detail[v](HALF_LEN, line1, SUPPRESS_A, SUPPRESS_B, SUPPRESS_C); }},
    {OPERATION_SUPPRESS_DETAIL,
     [](int32_t v) { kernel_table.suppress_detail[v](HALF_LEN, line2, SUPPRESS_A, SUPPRESS_B, SUPPRESS_C); }},
    {OPERATION_DWT_INVERSE, [](int32_t v) { kernel_table.dwt_inverse[v](line1, line1 + HALF_LEN, HALF_LEN, line0); }},
    {OPERATION_DWT_ODD_LOW, [](int32_t v) { kernel_table.dwt_odd_low[v](line0, COLUMN_LEN, line2); }},
    {OPERATION_DWT_INVERSE, [](int32_t v) { kernel_table.dwt_inverse[v](line2, line2 + HALF_LEN, HALF_LEN, line1); }},
};

block_cleaner_fn plane_block_cleaner = clean_block_columns;

namespace {

// Entry by entry rather than in a loop, so that the compiler knows each call where it is made and puts
// the step in its place: eight kernel calls, each one indexed load from kernel_table and one indirect
// call, made straight from the caller, where a profile finds them.
__attribute__((always_inline)) inline void run_column_steps(int32_t variant) {
  static_assert(COLUMN_STEP_COUNT == 8, "one line per step");
  COLUMN_STEPS[0].call(variant);
  COLUMN_STEPS[1].call(variant);
  COLUMN_STEPS[2].call(variant);
  COLUMN_STEPS[3].call(variant);
  COLUMN_STEPS[4].call(variant);
  COLUMN_STEPS[5].call(variant);
  COLUMN_STEPS[6].call(variant);
  COLUMN_STEPS[7].call(variant);
}

// The luma of a block's columns as floats, row by row; once cleaned, the candidates in their place.
// Module state like the work lines, and like them shared by every call on its thread: one frame at
// a time.
alignas(32) FILTER_STATE float block[COLUMN_LEN][COLUMN_BLOCK];

// The block's columns one after the other, for the kernels, which take a column as one line.
alignas(16) FILTER_STATE float block_columns[COLUMN_BLOCK][COLUMN_LEN];

// A block of COLUMN_LEN rows of COLUMN_BLOCK floats to COLUMN_BLOCK columns of COLUMN_LEN floats, or
// back: dst[i * dst_pitch + k] = src[k * src_pitch + i].
#if defined(__SSE__)
// Four by four in the compiler's generic vectors, which it makes shuffles of the vector registers.
typedef float float4 __attribute__((vector_size(16)));

void transpose_block(const float* src, int32_t src_pitch, float* dst, int32_t dst_pitch) {
  const bool to_columns = src_pitch == COLUMN_BLOCK;
  const int32_t outer = to_columns ? static_cast<int32_t>(COLUMN_LEN) : COLUMN_BLOCK;
  const int32_t inner = to_columns ? COLUMN_BLOCK : static_cast<int32_t>(COLUMN_LEN);
  for (int32_t k = 0; k < outer; k += 4) {
    for (int32_t i = 0; i < inner; i += 4) {
      float4 a, b, c, d;
      std::memcpy(&a, src + (k + 0) * src_pitch + i, sizeof a);
      std::memcpy(&b, src + (k + 1) * src_pitch + i, sizeof b);
      std::memcpy(&c, src + (k + 2) * src_pitch + i, sizeof c);
      std::memcpy(&d, src + (k + 3) * src_pitch + i, sizeof d);
      const float4 ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
      const float4 ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
      const float4 cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
      const float4 cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
      const float4 column0 = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
      const float4 column1 = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
      const float4 column2 = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
      const float4 column3 = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
      std::memcpy(dst + (i + 0) * dst_pitch + k, &column0, sizeof column0);
      std::memcpy(dst + (i + 1) * dst_pitch + k, &column1, sizeof column1);
      std::memcpy(dst + (i + 2) * dst_pitch + k, &column2, sizeof column2);
      std::memcpy(dst + (i + 3) * dst_pitch + k, &column3, sizeof column3);
    }
  }
}
#else
// Without vector registers (the x87 builds) one value at a time, copied as its four bytes: the
// vectors would be taken apart value by value through memory.
void transpose_block(const float* src, int32_t src_pitch, float* dst, int32_t dst_pitch) {
  const bool to_columns = src_pitch == COLUMN_BLOCK;
  const int32_t outer = to_columns ? static_cast<int32_t>(COLUMN_LEN) : COLUMN_BLOCK;
  const int32_t inner = to_columns ? COLUMN_BLOCK : static_cast<int32_t>(COLUMN_LEN);
  for (int32_t k = 0; k < outer; ++k) {
    for (int32_t i = 0; i < inner; ++i) std::memcpy(dst + i * dst_pitch + k, src + k * src_pitch + i, sizeof(float));
  }
}
#endif

// Index into a column of h samples extended by mirroring at both ends (the edge sample repeated),
// period 2h: ..., 1, 0, 0, 1, ..., h-1, h-1, h-2, ...
int32_t mirrored_row(int32_t row, int32_t h) {
  const int32_t period = 2 * h;
  int32_t t = row % period;
  if (t < 0) t += period;
  return t < h ? t : period - 1 - t;
}

// Every transform runs over COLUMN_LEN samples, so a shorter column leaves rows h..479 to be filled.
// They are filled from the column alone, so that a frame filters the same way wherever it sits in a
// clip. The first half of the gap continues the column below its last row as a mirror image, the
// second half leads into its first row (which follows row 479 on the periodic column) as a mirror
// image of the top; neither edge of the frame sees an artificial step, and the seam between the two
// mirrors lies in the middle of the gap, as far from real rows as it can be. Every source row is a
// loaded one, so the block's columns are filled together, a whole row at a time.
void fill_unloaded_rows(int32_t h) {
  const int32_t gap = static_cast<int32_t>(COLUMN_LEN) - h;
  const int32_t below = (gap + 1) / 2;
  for (int32_t i = 0; i < below; ++i) std::memcpy(block[h + i], block[mirrored_row(h + i, h)], sizeof block[0]);
  for (int32_t i = 0; i < gap - below; ++i) {
    std::memcpy(block[COLUMN_LEN - 1 - i], block[mirrored_row(-1 - i, h)], sizeof block[0]);
  }
}

// What the cleaner needs beyond the loaded samples: zeros in the columns a short block leaves empty,
// so that a cleaner working on all COLUMN_BLOCK columns at once computes on finite values, and the
// unloaded rows.
void finish_block(int32_t h, int32_t count) {
  if (count < COLUMN_BLOCK) {
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t j = count; j < COLUMN_BLOCK; ++j) block[r][j] = 0.0f;
    }
  }
  fill_unloaded_rows(h);
}

// The two layouts of the luma the filter reads. Each loads the block from its rows and hands the
// decision its rows of samples, the current frame's with their left and right neighbours, read and
// written through luma_of and set_luma; the block, the cleaning and the rule are the same for both.

// The editor's images: luma in the y of every PIXEL_YC, rows of pitch pixels. Everything written is a
// whole pixel, chroma copied.
struct yc_images {
  const PIXEL_YC* edit;
  const PIXEL_YC* prev;
  const PIXEL_YC* next;
  PIXEL_YC* temp;
  int32_t pitch;
};

// The tool's planes are luma_planes: 16-bit samples, rows of pitch samples, which the decision reads
// where they are.

// Inlined where it is used, so that a whole block's constant count unrolls.
template <typename Source>
__attribute__((always_inline)) inline void load_row(const Source* row, float* dst, int32_t count) {
  for (int32_t j = 0; j < count; ++j) dst[j] = static_cast<float>(luma_of(row[j]));
}

// Row r of the block for each row of the frame: for a whole block the row has a constant length.
template <typename Row>
__attribute__((always_inline)) inline void for_each_row(int32_t h, int32_t count, Row row) {
  for (int32_t r = 0; r < h; ++r) {
    if (count == COLUMN_BLOCK) {
      row(r, COLUMN_BLOCK);
    } else {
      row(r, count);
    }
  }
}

// The luma of columns c0..c0+count-1 into the block, one row at a time, then what the cleaner needs
// beyond it. Out of line, like the cleaner and decide_block, so that a profile shows the frame's cost
// by stage.
__attribute__((noinline)) void load_block(const yc_images& images, int32_t h, int32_t c0, int32_t count) {
  for_each_row(h, count, [&](int32_t r, int32_t n) {
    const int32_t at = r * images.pitch + c0;
    load_row(images.edit + at, block[r], n);
  });
  finish_block(h, count);
}

__attribute__((noinline)) void load_block(const luma_planes& planes, int32_t h, int32_t c0, int32_t count) {
  for_each_row(h, count, [&](int32_t r, int32_t n) { load_row(planes.current + r * planes.pitch + c0, block[r], n); });
  finish_block(h, count);
}

// The block through its cleaner: the plug-in's always the kernel table's, the planes' the chosen one.
inline void clean_block(const yc_images&, int32_t h, int32_t count, int32_t variant) {
  clean_block_columns(block, h, count, variant);
}

inline void clean_block(const luma_planes&, int32_t h, int32_t count, int32_t variant) {
  plane_block_cleaner(block, h, count, variant);
}

// Every pixel of columns c0..c0+count-1 written into ycp_temp: the pixels of ycp_edit, with the
// luma the decision chose. The decision reads the luma of ycp_edit, never what was written.
__attribute__((noinline)) void decide_block(const yc_images& images, int32_t h, int32_t c0, int32_t count,
                                            replacement_floors floors) {
  for_each_row(h, count, [&](int32_t r, int32_t n) {
    const int32_t at = r * images.pitch + c0;
    std::memcpy(images.temp + at, images.edit + at, static_cast<size_t>(n) * sizeof(PIXEL_YC));
    decide_row(images.edit + at, images.prev + at, images.next + at, block[r], images.temp + at, n, floors);
  });
}

// Every sample of columns c0..c0+count-1 written into the output plane, straight from the planes.
__attribute__((noinline)) void decide_block(const luma_planes& planes, int32_t h, int32_t c0, int32_t count,
                                            replacement_floors floors) {
  for_each_row(h, count, [&](int32_t r, int32_t n) {
    const int32_t at = r * planes.pitch + c0;
    decide_row(planes.current + at, planes.prev + at, planes.next + at, block[r], planes.out + at, n, floors);
  });
}

void copy_column(const yc_images& images, int32_t h, int32_t c) {
  for (int32_t r = 0; r < h; ++r) images.temp[r * images.pitch + c] = images.edit[r * images.pitch + c];
}

void copy_column(const luma_planes& planes, int32_t h, int32_t c) {
  for (int32_t r = 0; r < h; ++r) planes.out[r * planes.pitch + c] = planes.current[r * planes.pitch + c];
}

template <typename Images>
__attribute__((always_inline)) inline void filter_stripe(int32_t variant, const Images& images, int32_t w, int32_t h,
                                                         int16_t th2d, int16_t th3d, int32_t first, int32_t end) {
  if (first < 0) first = 0;
  if (end > w) end = w;
  if (first >= end) return;

  if (first == 0) copy_column(images, h, 0);
  // Columns 0 and w - 1 are copied, never filtered; with no rows there is nothing to write, and
  // nothing to mirror the gap from.
  const int32_t filtered_end = end < w - 1 ? end : w - 1;
  if (h > 0) {
    const replacement_floors floors = floors_for(th2d, th3d);
    for (int32_t c0 = first > 1 ? first : 1; c0 < filtered_end; c0 += COLUMN_BLOCK) {
      const int32_t count = filtered_end - c0 < COLUMN_BLOCK ? filtered_end - c0 : COLUMN_BLOCK;
      load_block(images, h, c0, count);
      clean_block(images, h, count, variant);
      decide_block(images, h, c0, count, floors);
    }
  }
  if (end == w && w > 1) copy_column(images, h, w - 1);
}

}  // namespace

void clean_block_columns(float (*rows)[COLUMN_BLOCK], int32_t h, int32_t count, int32_t variant) {
  // The whole block transposed once each way, rather than a column at a time: a column of the block
  // touches every one of its 480 cache lines for four bytes of each, and the block alone nearly fills
  // the first level cache.
  transpose_block(&rows[0][0], COLUMN_BLOCK, &block_columns[0][0], COLUMN_LEN);
  for (int32_t j = 0; j < count; ++j) {
    std::memcpy(line1, block_columns[j], sizeof block_columns[j]);
    run_column_steps(variant);
    std::memcpy(block_columns[j], line1, static_cast<size_t>(h) * sizeof(float));
  }
  transpose_block(&block_columns[0][0], COLUMN_LEN, &rows[0][0], COLUMN_BLOCK);
}

void clean_column(int32_t variant) { run_column_steps(variant); }

void column_filter_stripe(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                          const PIXEL_YC* next_image, int16_t th2d, int16_t th3d, int32_t first, int32_t end) {
  const yc_images images{proc_info->ycp_edit, prev_image, next_image, proc_info->ycp_temp, proc_info->max_w};
  filter_stripe(cpu_variant, images, proc_info->w, proc_info->h, th2d, th3d, first, end);
}

void column_filter_planes(int32_t cpu_variant, const luma_planes& planes, int16_t th2d, int16_t th3d, int32_t first,
                          int32_t end) {
  filter_stripe(cpu_variant, planes, planes.w, planes.h, th2d, th3d, first, end);
}

void column_filter(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                   const PIXEL_YC* next_image, int16_t th2d, int16_t th3d) {
  column_filter_stripe(cpu_variant, proc_info, prev_image, next_image, th2d, th3d, 0, proc_info->w);
}
