#include "filter/column_filter.h"

#include <cstdint>
#include <cstring>

#include "filter/candidate_to_luma.h"
#include "filter/kernels.h"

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

// The luma of a block's columns as floats, one column after the other; once a column has been
// through the kernels, its candidates in its place. Module state like the work lines, and like them
// shared by every call on its thread: one frame at a time.
alignas(16) FILTER_STATE float block[COLUMN_BLOCK][COLUMN_LEN];

// Index into a column of h samples extended by mirroring at both ends (the edge sample repeated),
// period 2h: ..., 1, 0, 0, 1, ..., h-1, h-1, h-2, ...
int32_t mirrored_row(int32_t row, int32_t h) {
  const int32_t period = 2 * h;
  int32_t t = row % period;
  if (t < 0) t += period;
  return t < h ? t : period - 1 - t;
}

// Every transform runs over COLUMN_LEN samples, so a shorter column leaves rows h..479 to be filled.
// They are filled from this column alone, so that a frame filters the same way wherever it sits in a
// clip. The first half of the gap continues the column below its last row as a mirror image, the
// second half leads into its first row (which follows row 479 on the periodic column) as a mirror
// image of the top; neither edge of the frame sees an artificial step, and the seam between the two
// mirrors lies in the middle of the gap, as far from real rows as it can be.
void fill_unloaded_rows(float* line, int32_t h) {
  const int32_t gap = static_cast<int32_t>(COLUMN_LEN) - h;
  const int32_t below = (gap + 1) / 2;
  for (int32_t i = 0; i < below; ++i) line[h + i] = line[mirrored_row(h + i, h)];
  for (int32_t i = 0; i < gap - below; ++i) line[COLUMN_LEN - 1 - i] = line[mirrored_row(-1 - i, h)];
}

void copy_column(const FILTER_PROC_INFO* info, int32_t c) {
  for (int32_t r = 0; r < info->h; ++r) {
    const int32_t at = r * info->max_w + c;
    info->ycp_temp[at] = info->ycp_edit[at];
  }
}

// The luma of columns c0..c0+count-1 into the block, row by row. Out of line, like decide_block, so
// that a profile shows the frame's cost by stage.
__attribute__((noinline)) void load_block(const PIXEL_YC* edit, int32_t pitch, int32_t h, int32_t c0, int32_t count) {
  for (int32_t r = 0; r < h; ++r) {
    const PIXEL_YC* row = edit + r * pitch + c0;
    for (int32_t j = 0; j < count; ++j) block[j][r] = static_cast<float>(row[j].y);
  }
}

// Each column of the block through the kernels; its h candidates replace its samples.
__attribute__((noinline)) void clean_block(int32_t variant, int32_t h, int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    std::memcpy(line1, block[j], static_cast<size_t>(h) * sizeof(float));
    fill_unloaded_rows(line1, h);
    run_column_steps(variant);
    std::memcpy(block[j], line1, static_cast<size_t>(h) * sizeof(float));
  }
}

// |d| > threshold as one unsigned comparison, d + bias > span: for a threshold t >= 0, d + t wraps
// around below zero exactly where d < -t, and exceeds 2t exactly where d > t. A negative threshold
// is exceeded by every |d| (at most 65535): bias 65536 and span 0 make the test always true.
struct exceed_test {
  uint32_t bias;
  uint32_t span;
};

exceed_test exceed_test_for(int32_t threshold) {
  if (threshold < 0) return {65536u, 0u};
  return {static_cast<uint32_t>(threshold), 2u * static_cast<uint32_t>(threshold)};
}

bool exceeds(int32_t difference, exceed_test test) { return static_cast<uint32_t>(difference) + test.bias > test.span; }

// Writes every pixel of columns c0..c0+count-1 into ycp_temp, row by row: the pixels of ycp_edit,
// then, where a pixel stands out from a horizontal neighbour by more than th2d and from the previous
// or the next frame by more than th3d, its candidate as luma. Every decision reads ycp_edit, never
// what was written.
__attribute__((noinline)) void decide_block(const FILTER_PROC_INFO* info, const PIXEL_YC* prev_image,
                                            const PIXEL_YC* next_image, int32_t th2d, int32_t th3d, int32_t c0,
                                            int32_t count) {
  const exceed_test spatial = exceed_test_for(th2d);
  const exceed_test temporal = exceed_test_for(th3d);
  for (int32_t r = 0; r < info->h; ++r) {
    const int32_t at = r * info->max_w + c0;
    const PIXEL_YC* edit = info->ycp_edit + at;
    const PIXEL_YC* prev = prev_image + at;
    const PIXEL_YC* next = next_image + at;
    PIXEL_YC* temp = info->ycp_temp + at;
    // A whole block's row is a copy of known size, which the compiler makes a few vector moves.
    if (count == COLUMN_BLOCK) {
      std::memcpy(temp, edit, COLUMN_BLOCK * sizeof(PIXEL_YC));
    } else {
      std::memcpy(temp, edit, static_cast<size_t>(count) * sizeof(PIXEL_YC));
    }
    int32_t left = edit[-1].y;
    int32_t y = edit[0].y;
    for (int32_t j = 0; j < count; ++j) {
      const int32_t right = edit[j + 1].y;
      // Converted only where it is used: on x87 the truncation is a costly change of rounding mode.
      if ((exceeds(y - left, spatial) || exceeds(y - right, spatial)) &&
          (exceeds(y - prev[j].y, temporal) || exceeds(y - next[j].y, temporal))) {
        temp[j].y = candidate_to_luma(block[j][r]);
      }
      left = y;
      y = right;
    }
  }
}

}  // namespace

void clean_column(int32_t variant) { run_column_steps(variant); }

void column_filter_stripe(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                          const PIXEL_YC* next_image, int16_t th2d, int16_t th3d, int32_t first, int32_t end) {
  const int32_t w = proc_info->w;
  const int32_t h = proc_info->h;
  if (first < 0) first = 0;
  if (end > w) end = w;
  if (first >= end) return;

  if (first == 0) copy_column(proc_info, 0);
  // Columns 0 and w - 1 are copied, never filtered; with no rows there is nothing to write, and
  // nothing to mirror the gap from.
  const int32_t filtered_end = end < w - 1 ? end : w - 1;
  if (h > 0) {
    for (int32_t c0 = first > 1 ? first : 1; c0 < filtered_end; c0 += COLUMN_BLOCK) {
      const int32_t count = filtered_end - c0 < COLUMN_BLOCK ? filtered_end - c0 : COLUMN_BLOCK;
      load_block(proc_info->ycp_edit, proc_info->max_w, h, c0, count);
      clean_block(cpu_variant, h, count);
      decide_block(proc_info, prev_image, next_image, th2d, th3d, c0, count);
    }
  }
  if (end == w && w > 1) copy_column(proc_info, w - 1);
}

void column_filter(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                   const PIXEL_YC* next_image, int16_t th2d, int16_t th3d) {
  column_filter_stripe(cpu_variant, proc_info, prev_image, next_image, th2d, th3d, 0, proc_info->w);
}
