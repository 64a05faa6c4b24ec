/*
 * Moves pictures between a frame of separate planes and an image of PIXEL_YC pixels, with
 * SampleTables mapping the values. On the way in, each pixel gets its own y and the chroma sample
 * that covers it. On the way back only luma is compared and stored, so changes to cb or cr in the
 * image have no effect. Both directions need the same layout and tables.
 */
#include "tool/yc_frame.h"

#include <cstring>

namespace tool {
namespace {

// The index counts samples, not bytes. Two-byte samples are put together low byte first whatever
// the machine's order: bytes 0x34, 0x12 give 0x1234.
uint32_t load_sample(const uint8_t* plane, int64_t index, int32_t bytes_per_sample) {
  if (bytes_per_sample == 1) return plane[index];
  const uint8_t* p = plane + 2 * index;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

void store_sample(uint8_t* plane, int64_t index, int32_t bytes_per_sample, uint16_t value) {
  if (bytes_per_sample == 1) {
    plane[index] = static_cast<uint8_t>(value);
    return;
  }
  uint8_t* p = plane + 2 * index;
  p[0] = static_cast<uint8_t>(value & 0xff);
  p[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

void frame_to_yc(const FrameLayout& layout, const SampleTables& tables, const uint8_t* frame, PIXEL_YC* image,
                 int32_t pitch) {
  const ColourSpace& colour = *layout.colour;
  const int32_t bps = layout.bytes_per_sample;
  // The planes lie back to back without row padding: luma, then cb, then cr.
  const uint8_t* cb_plane = frame + layout.luma_bytes;
  const uint8_t* cr_plane = cb_plane + layout.chroma_plane_bytes;
  for (int32_t r = 0; r < layout.height; ++r) {
    // The pitch counts pixels, not bytes; widening r first keeps the product from overflowing 32
    // bits.
    PIXEL_YC* row = image + int64_t{r} * pitch;
    const int64_t luma_row = int64_t{r} * layout.width;
    // The shift repeats chroma rows: with chroma_shift_y 1, picture rows 0 and 1 both read chroma
    // row 0.
    const int64_t chroma_row = int64_t{r >> colour.chroma_shift_y} * layout.chroma_width;
    for (int32_t c = 0; c < layout.width; ++c) {
      row[c].y = tables.luma(load_sample(frame, luma_row + c, bps));
      if (colour.has_chroma) {
        const int64_t chroma_index = chroma_row + (c >> colour.chroma_shift_x);
        row[c].cb = tables.chroma(load_sample(cb_plane, chroma_index, bps));
        row[c].cr = tables.chroma(load_sample(cr_plane, chroma_index, bps));
      } else {
        row[c].cb = 0;
        row[c].cr = 0;
      }
    }
  }
}

int64_t yc_to_frame(const FrameLayout& layout, const SampleTables& tables, const uint8_t* input,
                    const PIXEL_YC* result, int32_t pitch, std::vector<uint8_t>& output) {
  output.resize(static_cast<size_t>(layout.frame_bytes));
  // Starting from a copy of the input carries the chroma over and lets the loop skip unchanged
  // luma.
  std::memcpy(output.data(), input, output.size());
  const int32_t bps = layout.bytes_per_sample;
  int64_t changed = 0;
  for (int32_t r = 0; r < layout.height; ++r) {
    const PIXEL_YC* row = result + int64_t{r} * pitch;
    const int64_t luma_row = int64_t{r} * layout.width;
    for (int32_t c = 0; c < layout.width; ++c) {
      // Compare in the YC scale: at 16 bits several samples share one y, and an untouched pixel must
      // keep its own sample, not the one its y maps back to.
      const uint32_t original = load_sample(input, luma_row + c, bps);
      if (row[c].y == tables.luma(original)) continue;
      store_sample(output.data(), luma_row + c, bps, yc_to_luma(row[c].y, tables.bit_depth()));
      ++changed;
    }
  }
  return changed;
}

}  // namespace tool
