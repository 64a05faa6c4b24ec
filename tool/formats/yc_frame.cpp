/*
 * Turns stored frames into the 16-bit values the filter works on, and puts changed luma back into
 * a copy of the input. Each public function picks, once per frame, a template built for the sample
 * size or luma storage, whose loops then go row by row through the lookup tables or, for one-byte
 * luma where the tables allow it, through arithmetic row helpers. Buffers are indexed without
 * bounds checks, so they must have the sizes the layout gives.
 */
#include "tool/formats/yc_frame.h"

#include <algorithm>
#include <cstring>

#include "tool/formats/byte_luma.h"
#include "tool/formats/stream_samples.h"

namespace tool {
namespace {

template <int BYTES>
void luma_row_to_yc(const SampleTables& tables, const uint8_t* luma, int32_t width, PIXEL_YC* row) {
  for (int32_t c = 0; c < width; ++c) row[c] = PIXEL_YC{tables.luma(load_stream_sample<BYTES>(luma, c)), 0, 0};
}

// Every pixel of a chroma block (1, 2 or 4 pixels wide in a row) gets that block's two chroma values,
// looked up once per block. A last block cut short by the frame's edge still has its chroma sample.
template <int BYTES, int SHIFT_X>
void pixel_row_to_yc(const SampleTables& tables, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                     int32_t width, PIXEL_YC* row) {
  // The outer loop steps over chroma samples while c counts pixels, and both loops stop at the
  // width. With SHIFT_X 1 and width 5, blocks 0 and 1 fill two pixels each and block 2 fills pixel
  // 4 alone, so the chroma row must hold 3 samples.
  constexpr int32_t BLOCK = 1 << SHIFT_X;
  int32_t c = 0;
  for (int32_t block = 0; c < width; ++block) {
    const int16_t block_cb = tables.chroma(load_stream_sample<BYTES>(cb, block));
    const int16_t block_cr = tables.chroma(load_stream_sample<BYTES>(cr, block));
    for (int32_t k = 0; k < BLOCK && c < width; ++k, ++c) {
      row[c] = PIXEL_YC{tables.luma(load_stream_sample<BYTES>(luma, c)), block_cb, block_cr};
    }
  }
}

template <int BYTES>
void planes_to_yc(const FrameLayout& layout, const SampleTables& tables, const uint8_t* frame, PIXEL_YC* image,
                  int32_t pitch) {
  // The planes lie back to back, and both sizes are already in bytes. For mono these pointers are
  // computed but not read.
  const uint8_t* cb_plane = frame + layout.luma_bytes;
  const uint8_t* cr_plane = cb_plane + layout.chroma_plane_bytes;
  for (int32_t r = 0; r < layout.height; ++r) {
    PIXEL_YC* row = image + int64_t{r} * pitch;
    const uint8_t* luma = frame + int64_t{r} * layout.width * BYTES;
    if (!layout.has_chroma) {
      luma_row_to_yc<BYTES>(tables, luma, layout.width, row);
      continue;
    }
    // With chroma_shift_y 1, rows 0 and 1 both read chroma row 0, and rows 2 and 3 read chroma row
    // 1.
    const int64_t chroma_row = int64_t{r >> layout.chroma_shift_y} * layout.chroma_width * BYTES;
    const uint8_t* cb = cb_plane + chroma_row;
    const uint8_t* cr = cr_plane + chroma_row;
    // The shift becomes a template argument here, which makes the block size a constant in the
    // pixel loop. A value other than 0 or 1 is handled as 2.
    if (layout.chroma_shift_x == 0) {
      pixel_row_to_yc<BYTES, 0>(tables, luma, cb, cr, layout.width, row);
    } else if (layout.chroma_shift_x == 1) {
      pixel_row_to_yc<BYTES, 1>(tables, luma, cb, cr, layout.width, row);
    } else {
      pixel_row_to_yc<BYTES, 2>(tables, luma, cb, cr, layout.width, row);
    }
  }
}

// The editor's pixels, each value through the tables as a plane's samples are.
void editor_pixels_to_yc(const FrameLayout& layout, const SampleTables& tables, const uint8_t* frame, PIXEL_YC* image,
                         int32_t pitch) {
  for (int32_t r = 0; r < layout.height; ++r) {
    PIXEL_YC* row = image + int64_t{r} * pitch;
    const uint8_t* pixel = frame + int64_t{r} * layout.width * EDITOR_PIXEL_BYTES;
    for (int32_t c = 0; c < layout.width; ++c, pixel += EDITOR_PIXEL_BYTES) {
      row[c] = PIXEL_YC{tables.luma(load_stream_sample<2>(pixel, 0)), tables.chroma(load_stream_sample<2>(pixel, 1)),
                        tables.chroma(load_stream_sample<2>(pixel, 2))};
    }
  }
}

template <LumaStorage STORAGE>
void frame_to_luma_with(const FrameLayout& layout, const SampleTables& tables, const uint8_t* frame, int16_t* luma,
                        int32_t pitch) {
  for (int32_t r = 0; r < layout.height; ++r) {
    const int64_t frame_row = int64_t{r} * layout.width;
    int16_t* row = luma + int64_t{r} * pitch;
    if constexpr (STORAGE == LumaStorage::one_byte) {
      if (tables.luma_by_arithmetic()) {
        byte_video_row_to_yc(frame + frame_row, layout.width, row);
        continue;
      }
    }
    for (int32_t c = 0; c < layout.width; ++c) {
      // The cast keeps the table index within 16 bits: a value of -1 would select entry 65535 by
      // its bit pattern.
      row[c] = tables.luma(static_cast<uint16_t>(load_luma<STORAGE>(frame, frame_row + c)));
    }
  }
}

// Runs of this many samples that the filter left alone, most of a frame, are passed over by one
// comparison of their bytes, which the compiler makes a few vector instructions.
constexpr int32_t UNCHANGED_RUN = 16;

// Expects output to hold the input frame already, since it stores changed samples only.
template <LumaStorage STORAGE>
int64_t changed_luma_to_frame(const FrameLayout& layout, const SampleTables& tables, const LumaPlanes& luma,
                              uint8_t* output) {
  int64_t changed = 0;
  for (int32_t r = 0; r < layout.height; ++r) {
    const int64_t luma_row = int64_t{r} * layout.width;
    const int16_t* before = luma.before + int64_t{r} * luma.pitch;
    const int16_t* after = luma.after + int64_t{r} * luma.pitch;
    if constexpr (STORAGE == LumaStorage::one_byte) {
      if (tables.luma_by_arithmetic()) {
        changed += changed_yc_to_byte_video_row(before, after, layout.width, output + luma_row);
        continue;
      }
    }
    for (int32_t c0 = 0; c0 < layout.width; c0 += UNCHANGED_RUN) {
      const int32_t end = std::min(c0 + UNCHANGED_RUN, layout.width);
      // Width 40 gives two full runs, 0..15 and 16..31, and a last one of 8 that goes sample by
      // sample, so memcmp does not read past the row's width.
      if (end - c0 == UNCHANGED_RUN && std::memcmp(before + c0, after + c0, sizeof(int16_t) * UNCHANGED_RUN) == 0) {
        continue;
      }
      for (int32_t c = c0; c < end; ++c) {
        // Compare in the YC scale: at 16 bits several samples share one y, and an untouched pixel
        // must keep its own sample, not the one its y maps back to.
        if (after[c] == before[c]) continue;
        store_luma<STORAGE>(output, luma_row + c, tables.sample(after[c]));
        ++changed;
      }
    }
  }
  return changed;
}

}  // namespace

void frame_to_yc(const FrameLayout& layout, const SampleTables& tables, const uint8_t* frame, PIXEL_YC* image,
                 int32_t pitch) {
  if (layout.kind == FrameKind::editor_pixels) {
    editor_pixels_to_yc(layout, tables, frame, image, pitch);
  } else if (layout.bytes_per_sample == 1) {
    planes_to_yc<1>(layout, tables, frame, image, pitch);
  } else {
    planes_to_yc<2>(layout, tables, frame, image, pitch);
  }
}

void frame_to_luma(const FrameLayout& layout, const SampleTables& tables, const uint8_t* frame, int16_t* luma,
                   int32_t pitch) {
  // storage() is a constant expression and so can be the template argument; the layout's storage
  // is settled once, outside the pixel loops.
  with_luma_storage(layout, [&](auto storage) { frame_to_luma_with<storage()>(layout, tables, frame, luma, pitch); });
}

int64_t luma_to_frame(const FrameLayout& layout, const SampleTables& tables, const uint8_t* input,
                      const LumaPlanes& luma, std::vector<uint8_t>& output) {
  // input must not point into output: the resize may move the buffer, and memcpy does not allow
  // overlap. The copy must come before the conversion, which leaves unchanged samples as they are.
  output.resize(static_cast<size_t>(layout.frame_bytes));
  std::memcpy(output.data(), input, output.size());
  int64_t changed = 0;
  with_luma_storage(
      layout, [&](auto storage) { changed = changed_luma_to_frame<storage()>(layout, tables, luma, output.data()); });
  return changed;
}

}  // namespace tool
