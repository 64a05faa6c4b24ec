/*
 * Carries frames between two stream formats and the filter. The YUV4MPEG2 path builds its output
 * from the input's bytes and the result; the raw path builds it from the result alone, then
 * compares it with the input to count changes.
 */
#include "tool/frame_codec.h"

#include "tool/yc_frame.h"

namespace tool {

// reader_ is declared before tables_, so the header is already read when its values build the
// tables; the members must keep that order.
Y4mCodec::Y4mCodec(ByteReader& in)
    : reader_(in), tables_(reader_.header().layout.colour->bit_depth, reader_.header().range) {}

void Y4mCodec::write_header(OutputStream& out) { Y4mWriter(out).write_header(reader_.header().line); }

void Y4mCodec::to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const {
  frame_to_yc(reader_.header().layout, tables_, frame.data.data(), image, pitch);
}

int64_t Y4mCodec::write_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch, OutputStream& out) {
  const int64_t changed = yc_to_frame(reader_.header().layout, tables_, input.data.data(), result, pitch, output_);
  Y4mWriter(out).write_frame(input.marker_params, output_);
  return changed;
}

void RawCodec::to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const {
  raw_frame_to_yc(size_, frame.data.data(), image, pitch);
}

int64_t RawCodec::write_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch, OutputStream& out) {
  yc_to_raw_frame(size_, result, pitch, output_);
  int64_t changed = 0;
  // y is the first value of every pixel in both frames.
  for (size_t i = 0; i < output_.size(); i += RAW_PIXEL_BYTES) {
    // A difference in either byte of y counts the pixel once: 10 02 against 10 03 adds 1.
    changed += output_[i] != input.data[i] || output_[i + 1] != input.data[i + 1];
  }
  out.write(output_.data(), output_.size());
  return changed;
}

}  // namespace tool
