/*
 * Pulls one component out of interleaved pixels into a packed plane; a plane passed in again at
 * the same size keeps its storage.
 */
#include "tool/run/image_luma.h"

namespace tool {

void copy_image_luma(const PIXEL_YC* image, int32_t image_pitch, int32_t width, int32_t height,
                     std::vector<int16_t>& plane) {
  plane.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  int16_t* out = plane.data();
  for (int32_t r = 0; r < height; ++r) {
    const PIXEL_YC* row = image + int64_t{r} * image_pitch;
    for (int32_t c = 0; c < width; ++c) *out++ = row[c].y;
  }
}

}  // namespace tool
