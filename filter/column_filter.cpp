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
    {OPERATION_DWT_FORWARD, LINE1, LINE2},     {OPERATION_DWT_LOW_REBUILD, LINE2, LINE0},
    {OPERATION_DWT_FORWARD, LINE0, LINE1},     {OPERATION_SUPPRESS_DETAIL, LINE1, LINE1},
    {OPERATION_SUPPRESS_DETAIL, LINE2, LINE2}, {OPERATION_DWT_INVERSE, LINE1, LINE0},
    {OPERATION_DWT_ODD_LOW, LINE0, LINE2},     {OPERATION_DWT_INVERSE, LINE2, LINE1},
};

namespace {

// The plug-in's kernels: kernel_table at the variant, looked up at every call, as the frame
// procedure's column_filter makes its calls.
struct table_column {
  int32_t variant;
  void dwt_forward(const float* x, uint32_t n, float* out) const { kernel_table.dwt_forward[variant](x, n, out); }
  void dwt_inverse(const float* low, const float* high, uint32_t half, float* out) const {
    kernel_table.dwt_inverse[variant](low, high, half, out);
  }
  void dwt_odd_low(const float* x, uint32_t n, float* out) const { kernel_table.dwt_odd_low[variant](x, n, out); }
  void dwt_low_rebuild(const float* low, uint32_t half, float* out) const {
    kernel_table.dwt_low_rebuild[variant](low, half, out);
  }
  void suppress_detail(uint32_t count, float* line, float a, float b, float c) const {
    kernel_table.suppress_detail[variant](count, line, a, b, c);
  }
};

inline float* work_line_at(work_line line) { return line == LINE0 ? line0 : line == LINE1 ? line1 : line2; }

// One step through the kernels, table_column's or an engine's column_kernels: both are called as
// kernels.operation(...). With the step a constant, only its one call remains.
template <typename Kernels>
__attribute__((always_inline)) inline void run_step(const Kernels& kernels, const column_step& step) {
  float* const from = work_line_at(step.from);
  float* const to = work_line_at(step.to);
  switch (step.operation) {
    case OPERATION_DWT_FORWARD:
      kernels.dwt_forward(from, COLUMN_LEN, to);
      break;
    case OPERATION_DWT_INVERSE:
      kernels.dwt_inverse(from, from + HALF_LEN, HALF_LEN, to);
      break;
    case OPERATION_DWT_ODD_LOW:
      kernels.dwt_odd_low(from, COLUMN_LEN, to);
      break;
    case OPERATION_DWT_LOW_REBUILD:
      kernels.dwt_low_rebuild(from, HALF_LEN, to);
      break;
    case OPERATION_SUPPRESS_DETAIL:
      kernels.suppress_detail(HALF_LEN, to, SUPPRESS_A, SUPPRESS_B, SUPPRESS_C);
      break;
  }
}

// Step by step rather than in a loop, so that the compiler knows each step where it is made and puts
// its call in its place: eight kernel calls, each one load of an entry point and one indirect call,
// made straight from the caller, where a profile finds them.
template <typename Kernels>
__attribute__((always_inline)) inline void run_column_steps(const Kernels& kernels) {
  static_assert(COLUMN_STEP_COUNT == 8, "one line per step");
  run_step(kernels, COLUMN_STEPS[0]);
  run_step(kernels, COLUMN_STEPS[1]);
  run_step(kernels, COLUMN_STEPS[2]);
  run_step(kernels, COLUMN_STEPS[3]);
  run_step(kernels, COLUMN_STEPS[4]);
  run_step(kernels, COLUMN_STEPS[5]);
  run_step(kernels, COLUMN_STEPS[6]);
  run_step(kernels, COLUMN_STEPS[7]);
}

// The plug-in's block and cleaner work: module state like its work lines, and like them shared by
// every call on its thread, one frame at a time. The tool's plane path brings a context of its own.
FILTER_STATE column_context module_context;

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

// A block's rows, the context's block or the rows a cleaner is given.
using block_rows = float (*)[COLUMN_BLOCK];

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
void fill_unloaded_rows(block_rows block, int32_t h) {
  const int32_t gap = static_cast<int32_t>(COLUMN_LEN) - h;
  const int32_t below = (gap + 1) / 2;
  for (int32_t i = 0; i < below; ++i)
    std::memcpy(block[h + i], block[mirrored_row(h + i, h)], sizeof(float[COLUMN_BLOCK]));
  for (int32_t i = 0; i < gap - below; ++i) {
    std::memcpy(block[COLUMN_LEN - 1 - i], block[mirrored_row(-1 - i, h)], sizeof(float[COLUMN_BLOCK]));
  }
}

// What the cleaner needs beyond the loaded samples: zeros in the columns a short block leaves empty,
// so that a cleaner working on all COLUMN_BLOCK columns at once computes on finite values, and the
// unloaded rows.
void finish_block(block_rows block, int32_t h, int32_t count) {
  if (count < COLUMN_BLOCK) {
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t j = count; j < COLUMN_BLOCK; ++j) block[r][j] = 0.0f;
    }
  }
  fill_unloaded_rows(block, h);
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
__attribute__((noinline)) void load_block(const yc_images& images, block_rows block, int32_t h, int32_t c0,
                                          int32_t count) {
  for_each_row(h, count, [&](int32_t r, int32_t n) {
    const int32_t at = r * images.pitch + c0;
    load_row(images.edit + at, block[r], n);
  });
  finish_block(block, h, count);
}

__attribute__((noinline)) void load_block(const luma_planes& planes, block_rows block, int32_t h, int32_t c0,
                                          int32_t count) {
  for_each_row(h, count, [&](int32_t r, int32_t n) { load_row(planes.current + r * planes.pitch + c0, block[r], n); });
  finish_block(block, h, count);
}

// Every pixel of columns c0..c0+count-1 written into ycp_temp: the pixels of ycp_edit, with the
// luma the decision chose. The decision reads the luma of ycp_edit, never what was written.
__attribute__((noinline)) void decide_block(const yc_images& images, block_rows block, int32_t h, int32_t c0,
                                            int32_t count, replacement_floors floors) {
  for_each_row(h, count, [&](int32_t r, int32_t n) {
    const int32_t at = r * images.pitch + c0;
    std::memcpy(images.temp + at, images.edit + at, static_cast<size_t>(n) * sizeof(PIXEL_YC));
    decide_row(images.edit + at, images.prev + at, images.next + at, block[r], images.temp + at, n, floors);
  });
}

void copy_column(const yc_images& images, int32_t h, int32_t c) {
  for (int32_t r = 0; r < h; ++r) images.temp[r * images.pitch + c] = images.edit[r * images.pitch + c];
}

void copy_column(const luma_planes& planes, int32_t h, int32_t c) {
  for (int32_t r = 0; r < h; ++r) planes.out[r * planes.pitch + c] = planes.current[r * planes.pitch + c];
}

// The cleaning of one block through kernels that take a column as one line: the block transposed
// once each way, rather than a column at a time, since a column of the block touches every one of its
// 480 cache lines for four bytes of each, and the block alone nearly fills the first level cache.
template <typename Kernels>
__attribute__((always_inline)) inline void clean_columns_of(const Kernels& kernels, block_rows rows, int32_t h,
                                                            int32_t count, float* work) {
  float(*const columns)[COLUMN_LEN] = reinterpret_cast<float(*)[COLUMN_LEN]>(work);
  transpose_block(&rows[0][0], COLUMN_BLOCK, work, COLUMN_LEN);
  for (int32_t j = 0; j < count; ++j) {
    std::memcpy(line1, columns[j], sizeof columns[j]);
    run_column_steps(kernels);
    std::memcpy(columns[j], line1, static_cast<size_t>(h) * sizeof(float));
  }
  transpose_block(work, COLUMN_LEN, &rows[0][0], COLUMN_BLOCK);
}

// The plug-in's cleaner: through kernel_table at the variant. Out of line, like load_block and
// decide_block, so that a profile shows the frame's cost by stage.
__attribute__((noinline)) void clean_block_columns(int32_t variant, block_rows rows, int32_t h, int32_t count,
                                                   float* work) {
  clean_columns_of(table_column{variant}, rows, h, count, work);
}

// Columns first..end-1 of the frame, a block at a time in the context's block, each block cleaned by
// clean(block, h, count) and decided by decide(block, h, c0, count, floors).
template <typename Images, typename Clean, typename Decide>
__attribute__((always_inline)) inline void filter_stripe(const Images& images, column_context& context, Clean clean,
                                                         Decide decide, int32_t w, int32_t h, int16_t th2d,
                                                         int16_t th3d, int32_t first, int32_t end) {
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
      load_block(images, context.block, h, c0, count);
      clean(context.block, h, count);
      decide(context.block, h, c0, count, floors);
    }
  }
  if (end == w && w > 1) copy_column(images, h, w - 1);
}

}  // namespace

column_engine kernel_table_engine(int32_t variant) {
  return {{kernel_table.dwt_forward[variant], kernel_table.dwt_inverse[variant], kernel_table.dwt_odd_low[variant],
           kernel_table.dwt_low_rebuild[variant], kernel_table.suppress_detail[variant]},
          clean_block_columns,
          decide_plane_block};
}

// Every sample of columns c0..c0+count-1 written into the output plane, straight from the planes.
void decide_plane_block(const luma_planes& planes, const float (*candidates)[COLUMN_BLOCK], int32_t h, int32_t c0,
                        int32_t count, replacement_floors floors) {
  for_each_row(h, count, [&](int32_t r, int32_t n) {
    const int32_t at = r * planes.pitch + c0;
    decide_row(planes.current + at, planes.prev + at, planes.next + at, candidates[r], planes.out + at, n, floors);
  });
}

void clean_block_columns(const column_engine& engine, float (*rows)[COLUMN_BLOCK], int32_t h, int32_t count,
                         float* work) {
  clean_columns_of(engine.kernels, rows, h, count, work);
}

void run_column_step(const column_engine& engine, const column_step& step) { run_step(engine.kernels, step); }

void clean_column(const column_engine& engine) { run_column_steps(engine.kernels); }

void column_filter_stripe(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                          const PIXEL_YC* next_image, int16_t th2d, int16_t th3d, int32_t first, int32_t end) {
  const yc_images images{proc_info->ycp_edit, prev_image, next_image, proc_info->ycp_temp, proc_info->max_w};
  const auto clean = [cpu_variant](block_rows block, int32_t h, int32_t count) {
    clean_block_columns(cpu_variant, block, h, count, module_context.cleaner_work);
  };
  const auto decide = [&images](block_rows block, int32_t h, int32_t c0, int32_t count, replacement_floors floors) {
    decide_block(images, block, h, c0, count, floors);
  };
  filter_stripe(images, module_context, clean, decide, proc_info->w, proc_info->h, th2d, th3d, first, end);
}

void column_filter_planes(const column_engine& engine, column_context& context, const luma_planes& planes, int16_t th2d,
                          int16_t th3d, int32_t first, int32_t end) {
  const auto clean = [&engine, &context](block_rows block, int32_t h, int32_t count) {
    engine.clean_block(engine, block, h, count, context.cleaner_work);
  };
  const auto decide = [&engine, &planes](block_rows block, int32_t h, int32_t c0, int32_t count,
                                         replacement_floors floors) {
    engine.decide_block(planes, block, h, c0, count, floors);
  };
  filter_stripe(planes, context, clean, decide, planes.w, planes.h, th2d, th3d, first, end);
}

void column_filter(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                   const PIXEL_YC* next_image, int16_t th2d, int16_t th3d) {
  column_filter_stripe(cpu_variant, proc_info, prev_image, next_image, th2d, th3d, 0, proc_info->w);
}
