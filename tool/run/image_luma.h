// The luma of a host image as a plane, the form the sinks take (tool/formats/frame_sink.h).
#pragma once

#include <cstdint>
#include <vector>

#include "editor/host_records.h"

namespace tool {

// Resizes plane to width x height samples and fills it, row by row without padding, with the y of the
// top-left width x height pixels of image (rows of image_pitch pixels).
void copy_image_luma(const PIXEL_YC* image, int32_t image_pitch, int32_t width, int32_t height,
                     std::vector<int16_t>& plane);

}  // namespace tool
