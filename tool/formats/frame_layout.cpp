/*
 * Turns a frame's size and sample storage into plane sizes, byte counts and luma limits. Both
 * builders refuse empty sizes, then fill a default layout in order, since the byte counts are
 * computed from fields set before them. The finished layout then decides which conversion tables
 * fit its samples.
 */
#include "tool/formats/frame_layout.h"

#include <stdexcept>

#include "tool/system/checked_math.h"

namespace tool {

FrameLayout planar_frame_layout(int32_t width, int32_t height, const PlanarSampling& sampling, SampleRange range) {
  if (width < 1 || height < 1) throw std::logic_error("frame layout without pixels");
  if (sampling.bit_depth < 8 || sampling.bit_depth > 16) throw std::logic_error("planar samples of an unknown depth");
  // The shifts matter only with chroma, so a mono sampling may keep its default 1, 1.
  if (sampling.has_chroma && (sampling.chroma_shift_x < 0 || sampling.chroma_shift_x > 2 ||
                              sampling.chroma_shift_y < 0 || sampling.chroma_shift_y > 2)) {
    throw std::logic_error("chroma subsampled beyond four to one");
  }
  FrameLayout layout;
  layout.kind = FrameKind::planar;
  layout.width = width;
  layout.height = height;
  layout.bit_depth = sampling.bit_depth;
  layout.has_chroma = sampling.has_chroma;
  layout.range = range;
  layout.bytes_per_sample = sampling.bit_depth > 8 ? 2 : 1;
  if (sampling.has_chroma) {
    layout.chroma_shift_x = sampling.chroma_shift_x;
    layout.chroma_shift_y = sampling.chroma_shift_y;
    // A width of 721 with shift 1 gives 361 chroma columns.
    layout.chroma_width = static_cast<int32_t>(checked_shift_up(width, sampling.chroma_shift_x));
    layout.chroma_height = static_cast<int32_t>(checked_shift_up(height, sampling.chroma_shift_y));
  }
  layout.luma_bytes = checked_mul(checked_mul(width, height), layout.bytes_per_sample);
  // Without chroma both sizes are still 0, so this is 0 and the frame is its luma alone.
  layout.chroma_plane_bytes =
      checked_mul(checked_mul(layout.chroma_width, layout.chroma_height), layout.bytes_per_sample);
  layout.frame_bytes = checked_add(layout.luma_bytes, checked_mul(layout.chroma_plane_bytes, 2));
  layout.lowest_luma = 0;
  // At 10 bits: highest 1023, 4 steps per level.
  layout.highest_luma = (int32_t{1} << sampling.bit_depth) - 1;
  layout.steps_per_level = int32_t{1} << (sampling.bit_depth - 8);
  return layout;
}

// For mono the shifts come back as 0, whatever the layout was built from.
PlanarSampling planar_sampling(const FrameLayout& layout) {
  return PlanarSampling{layout.bit_depth, layout.chroma_shift_x, layout.chroma_shift_y, layout.has_chroma};
}

FrameLayout editor_pixel_layout(int32_t width, int32_t height) {
  if (width < 1 || height < 1) throw std::logic_error("frame layout without pixels");
  FrameLayout layout;
  layout.kind = FrameKind::editor_pixels;
  layout.width = width;
  layout.height = height;
  layout.bit_depth = 16;
  layout.bytes_per_sample = 2;
  // Counts cb and cr too: 720x480 gives 2073600 bytes.
  layout.luma_bytes = checked_mul(checked_mul(width, height), EDITOR_PIXEL_BYTES);
  layout.frame_bytes = layout.luma_bytes;
  layout.lowest_luma = INT16_MIN;
  layout.highest_luma = INT16_MAX;
  layout.steps_per_level = 1;
  return layout;
}

SampleTables sample_tables(const FrameLayout& layout) {
  // The kind must be tested first: an editor layout also carries 16 bits and the default video
  // range, which would rescale its values.
  if (layout.kind == FrameKind::editor_pixels) return SampleTables::editor_scale();
  return SampleTables(layout.bit_depth, layout.range);
}

}  // namespace tool
