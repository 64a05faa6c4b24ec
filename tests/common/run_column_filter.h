// Runs column_filter on one frame as the frame procedure would hand it over, and returns what it
// wrote into ycp_temp, which starts as temp_fill everywhere so that untouched pixels can be told
// apart. The images have max_w x max_h pixels; edit is passed as ycp_edit itself, so a test can check
// that it stays unchanged. Needs the work buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "filter/column_filter.h"

namespace test {

struct FrameSize {
  int32_t w;
  int32_t h;
  int32_t max_w;
  int32_t max_h;
};

inline std::vector<PIXEL_YC> run_column_filter(int32_t variant, FrameSize size, PIXEL_YC* edit, const PIXEL_YC* prev,
                                               const PIXEL_YC* next, int16_t th2d, int16_t th3d,
                                               PIXEL_YC temp_fill = PIXEL_YC{0, 0, 0}) {
  std::vector<PIXEL_YC> temp(static_cast<size_t>(size.max_w) * static_cast<size_t>(size.max_h), temp_fill);
  FILTER_PROC_INFO info{};
  info.ycp_edit = edit;
  info.ycp_temp = temp.data();
  info.w = size.w;
  info.h = size.h;
  info.max_w = size.max_w;
  info.max_h = size.max_h;
  column_filter(variant, &info, prev, next, th2d, th3d);
  return temp;
}

}  // namespace test
