#include "filter/column_filter.h"

#include <cstdint>
#include <cstdlib>

#include "filter/candidate_to_luma.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"

namespace {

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

// The eight kernel calls that turn the samples in line1 into the candidates in line1.
void clean_column(int32_t variant) {
  kernel_table.dwt_forward[variant](line1, COLUMN_LEN, line2);
  kernel_table.dwt_low_rebuild[variant](line2, HALF_LEN, line0);
  kernel_table.dwt_forward[variant](line0, COLUMN_LEN, line1);
  kernel_table.suppress_detail[variant](HALF_LEN, line1, SUPPRESS_A, SUPPRESS_B, SUPPRESS_C);
  kernel_table.suppress_detail[variant](HALF_LEN, line2, SUPPRESS_A, SUPPRESS_B, SUPPRESS_C);
  kernel_table.dwt_inverse[variant](line1, line1 + HALF_LEN, HALF_LEN, line0);
  kernel_table.dwt_odd_low[variant](line0, COLUMN_LEN, line2);
  kernel_table.dwt_inverse[variant](line2, line2 + HALF_LEN, HALF_LEN, line1);
}

}  // namespace

void column_filter(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                   const PIXEL_YC* next_image, int16_t th2d, int16_t th3d) {
  const int32_t w = proc_info->w;
  const int32_t h = proc_info->h;
  const int32_t pitch = proc_info->max_w;
  const PIXEL_YC* edit = proc_info->ycp_edit;
  PIXEL_YC* temp = proc_info->ycp_temp;
  const int32_t spatial = th2d;
  const int32_t temporal = th3d;

  copy_column(proc_info, 0);
  if (h > 0) {  // with no rows there is nothing to write, and nothing to mirror the gap from
    for (int32_t c = 1; c < w - 1; ++c) {
      for (int32_t r = 0; r < h; ++r) line1[r] = static_cast<float>(edit[r * pitch + c].y);
      fill_unloaded_rows(line1, h);
      clean_column(cpu_variant);

      for (int32_t r = 0; r < h; ++r) {
        const int32_t at = r * pitch + c;
        PIXEL_YC pixel = edit[at];
        const int32_t y = pixel.y;
        const bool stands_out_in_row =
            std::abs(y - edit[at - 1].y) > spatial || std::abs(y - edit[at + 1].y) > spatial;
        if (stands_out_in_row &&
            (std::abs(y - prev_image[at].y) > temporal || std::abs(y - next_image[at].y) > temporal)) {
          pixel.y = candidate_to_luma(line1[r]);
        }
        temp[at] = pixel;
      }
    }
  }
  copy_column(proc_info, w - 1);
}
