#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "plugin/frame_rules.h"
#include "plugin/frame_size.h"
#include "plugin/plugin.h"

namespace {

static_assert(MAX_FRAME_H <= static_cast<int32_t>(COLUMN_LEN), "a column of the tallest frame fits one transform");

// Previous, current and next frame.
constexpr int32_t CACHE_FRAMES = 3;

// The size processed in one direction: the rounded size, but never beyond the host's image area, whose
// edge the rounding could otherwise cross. 0 when the frame has no pixels in that direction.
int32_t processed_size(int32_t size, int32_t rounded, int32_t limit) {
  if (size < 1) return 0;
  return std::max(0, std::min(rounded, limit));
}

// Fetches frame n from the host's cache and copies the rows being processed into a new private
// image, before the host is called again. False, holding nothing, when the host has no image for
// the frame or the heap refuses.
bool copy_cached_frame(FILTER* fp, const FILTER_PROC_INFO* info, int32_t n, PIXEL_YC** copy) {
  const PIXEL_YC* cached = fp->exfunc->get_ycp_filtering_cache(fp, info->editp, n);
  if (cached == nullptr) return false;
  const size_t bytes = static_cast<size_t>(info->max_w) * static_cast<size_t>(info->h) * sizeof(PIXEL_YC);
  *copy = static_cast<PIXEL_YC*>(heap_allocate(bytes));
  if (*copy == nullptr) return false;
  std::memcpy(*copy, cached, bytes);
  return true;
}

// Filters the frame at the size now in info into ycp_temp and exchanges the two images. Whatever
// the host or the heap fails to provide, the frame passes through unchanged instead.
void filter_frame(FILTER* fp, FILTER_PROC_INFO* info) {
  if (fp->exfunc->set_ycp_filtering_cache_size(fp, info->max_w, info->max_h, CACHE_FRAMES, 0) != 1) {
    return;
  }

  PIXEL_YC* prev_copy = nullptr;
  PIXEL_YC* next_copy = nullptr;
  bool fetched = true;
  if (info->frame >= 1) fetched = copy_cached_frame(fp, info, info->frame - 1, &prev_copy);
  if (fetched && int64_t{info->frame} + 1 < info->frame_n) {
    fetched = copy_cached_frame(fp, info, info->frame + 1, &next_copy);
  }

  if (fetched) {
    const NeighbourImages neighbours = neighbour_images(prev_copy, next_copy, info->ycp_edit);
    column_filter(cpu_variant, info, neighbours.prev, neighbours.next, static_cast<int16_t>(fp->track[0]),
                  static_cast<int16_t>(fp->track[1]));
    std::swap(info->ycp_edit, info->ycp_temp);
  }

  if (next_copy != nullptr) heap_release(next_copy);
  if (prev_copy != nullptr) heap_release(prev_copy);
}

}  // namespace

int32_t func_proc(FILTER* fp, FILTER_PROC_INFO* proc_info) {
  if (proc_info->h > MAX_FRAME_H || proc_info->w > MAX_FRAME_W) return 0;

  // The column filter reads the size from the host's record, so the processed size stays there
  // until the frame is done.
  const int32_t frame_w = proc_info->w;
  const int32_t frame_h = proc_info->h;
  proc_info->w = processed_size(frame_w, rounded_frame_w(frame_w), proc_info->max_w);
  proc_info->h = processed_size(frame_h, rounded_frame_h(frame_h), proc_info->max_h);

  set_suppression_limits();

  // Without work lines (no successful start) or without pixels there is nothing to filter.
  if (proc_info->w >= 1 && proc_info->h >= 1 && line0 != nullptr) filter_frame(fp, proc_info);

  proc_info->w = frame_w;
  proc_info->h = frame_h;
  return 1;
}
