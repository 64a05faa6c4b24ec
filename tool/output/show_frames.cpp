/*
 * Draws the frames that are shown in place of the filtered video. shown_layout gives the layout
 * such frames have, which a stream header has to match, and the three make functions size the
 * caller's buffer and fill it. Changes and mask keep the input's layout and write grey chroma
 * after the luma; side-by-side builds a wider layout and copies every plane of both frames into
 * it. Samples take one or two bytes, which the templates fix outside their loops.
 */
#include "tool/output/show_frames.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tool/formats/stream_samples.h"

namespace tool {
namespace {

// The levels of 8-bit video at the frame's depth, and the ends of its range.
struct Levels {
  // At 10 bits a step is 4, so video range runs from 64 to 940 and full range from 0 to 1023. step
  // has to stay declared first, as black and white are worked out from it, and the depth must be
  // at least 8 for the shift to be valid.
  Levels(int32_t bit_depth, SampleRange range)
      : step(int32_t{1} << (bit_depth - 8)),
        black(range == SampleRange::full ? 0 : 16 * step),
        white(range == SampleRange::full ? (int32_t{1} << bit_depth) - 1 : 235 * step) {}
  int32_t step;
  int32_t black;
  int32_t white;
  int32_t grey() const { return 128 * step; }
};

template <int BYTES>
void fill_neutral_chroma(const FrameLayout& layout, const Levels& levels, uint8_t* chroma) {
  // The two chroma planes lie one after the other, so they are filled as a single run of samples.
  const int64_t samples = 2 * layout.chroma_plane_bytes / BYTES;
  for (int64_t i = 0; i < samples; ++i) store_stream_sample<BYTES>(chroma, i, static_cast<uint32_t>(levels.grey()));
}

template <int BYTES>
void make_changes(const FrameLayout& layout, const Levels& levels, const uint8_t* input, const uint8_t* output,
                  uint8_t* shown) {
  const int64_t samples = int64_t{layout.width} * layout.height;
  for (int64_t i = 0; i < samples; ++i) {
    // Both samples are made signed before the subtraction, so that a darker output gives a
    // negative change.
    const int32_t change = static_cast<int32_t>(load_stream_sample<BYTES>(output, i)) -
                           static_cast<int32_t>(load_stream_sample<BYTES>(input, i));
    // In 8-bit video range an output 3 above its input shows as 128 + 24 = 152, and one 20 above
    // would be 288 and is held at 235. Without the clamp a large change could leave the sample's
    // range.
    const int32_t value = std::clamp(levels.grey() + CHANGES_GAIN * change, levels.black, levels.white);
    store_stream_sample<BYTES>(shown, i, static_cast<uint32_t>(value));
  }
  fill_neutral_chroma<BYTES>(layout, levels, shown + layout.luma_bytes);
}

// Replaced where the filter changed the pixel's y, as the conversion back decides (tool/formats/yc_frame.h).
template <int BYTES>
void make_mask(const FrameLayout& layout, const Levels& levels, const LumaPlanes& luma, uint8_t* shown) {
  for (int32_t r = 0; r < layout.height; ++r) {
    const int64_t luma_row = int64_t{r} * layout.width;
    for (int32_t c = 0; c < layout.width; ++c) {
      // This compares y, not the written samples, so a new y that maps back to the same sample
      // still counts as replaced.
      const bool replaced = luma.after_at(r, c) != luma.before_at(r, c);
      store_stream_sample<BYTES>(shown, luma_row + c, static_cast<uint32_t>(replaced ? levels.white : levels.black));
    }
  }
  fill_neutral_chroma<BYTES>(layout, levels, shown + layout.luma_bytes);
}

// One plane of each frame next to each other, every row of each widened to half_width samples by
// repeating its last sample.
void place_side_by_side(const uint8_t* left, const uint8_t* right, int32_t width, int32_t height, int32_t half_width,
                        int32_t bytes_per_sample, uint8_t* shown) {
  const size_t row_bytes = static_cast<size_t>(width) * bytes_per_sample;
  const size_t half_bytes = static_cast<size_t>(half_width) * bytes_per_sample;
  for (int32_t r = 0; r < height; ++r) {
    // A shown row is two halves long, while the sources advance by their own narrower row.
    uint8_t* shown_row = shown + 2 * half_bytes * r;
    const uint8_t* sources[] = {left + row_bytes * r, right + row_bytes * r};
    for (const uint8_t* source : sources) {
      std::memcpy(shown_row, source, row_bytes);
      // Copying from one sample back repeats whole samples at either size: with 2-byte samples,
      // width 5 and half width 6, bytes 10 and 11 are copies of 8 and 9. The width must be at
      // least 1, or there is nothing to repeat.
      for (size_t b = row_bytes; b < half_bytes; ++b) shown_row[b] = shown_row[b - bytes_per_sample];
      shown_row += half_bytes;
    }
  }
}

}  // namespace

int32_t side_by_side_half_width(const FrameLayout& layout) {
  // With chroma halved across, a block is 2 samples and a width of 719 becomes 720. Without chroma
  // the block is 1 and the width stays as it is.
  const int32_t block = layout.has_chroma ? int32_t{1} << layout.chroma_shift_x : 1;
  return (layout.width + block - 1) / block * block;
}

FrameLayout shown_layout(const FrameLayout& layout, ShowMode mode) {
  if (layout.kind != FrameKind::planar) throw std::logic_error("only planar frames are shown");
  if (mode != ShowMode::side_by_side) return layout;
  // The layout is built anew, not patched, so that its plane sizes and offsets follow the doubled
  // width.
  return planar_frame_layout(2 * side_by_side_half_width(layout), layout.height, planar_sampling(layout), layout.range);
}

void make_changes_frame(const FrameLayout& layout, const uint8_t* input, const uint8_t* output,
                        std::vector<uint8_t>& shown) {
  const Levels levels(layout.bit_depth, layout.range);
  shown.resize(static_cast<size_t>(layout.frame_bytes));
  if (layout.bytes_per_sample == 1) {
    make_changes<1>(layout, levels, input, output, shown.data());
  } else {
    make_changes<2>(layout, levels, input, output, shown.data());
  }
}

void make_mask_frame(const FrameLayout& layout, const LumaPlanes& luma, std::vector<uint8_t>& shown) {
  const Levels levels(layout.bit_depth, layout.range);
  shown.resize(static_cast<size_t>(layout.frame_bytes));
  if (layout.bytes_per_sample == 1) {
    make_mask<1>(layout, levels, luma, shown.data());
  } else {
    make_mask<2>(layout, levels, luma, shown.data());
  }
}

void make_side_by_side_frame(const FrameLayout& layout, const uint8_t* input, const uint8_t* output,
                             std::vector<uint8_t>& shown) {
  const FrameLayout both = shown_layout(layout, ShowMode::side_by_side);
  const int32_t half = both.width / 2;
  const int32_t bytes = layout.bytes_per_sample;
  // Where the shown chroma begins follows from the widened luma, not from the input's luma_bytes.
  const int64_t luma_bytes = both.luma_bytes;
  shown.resize(static_cast<size_t>(both.frame_bytes));
  place_side_by_side(input, output, layout.width, layout.height, half, bytes, shown.data());
  for (int plane = 0; plane < (layout.has_chroma ? 2 : 0); ++plane) {
    // The half width in chroma samples is the chroma width: the halves hold whole chroma blocks.
    const int64_t offset = layout.luma_bytes + plane * layout.chroma_plane_bytes;
    // Each shown chroma plane holds two input planes, so the second starts 2 * chroma_plane_bytes
    // after the first. Width and half width are equal here, so no sample is repeated.
    place_side_by_side(input + offset, output + offset, layout.chroma_width, layout.chroma_height, layout.chroma_width,
                       bytes, shown.data() + luma_bytes + 2 * plane * layout.chroma_plane_bytes);
  }
}

}  // namespace tool
