/*
 * Reads headerless frames of one fixed size and writes them back as plain bytes. RawSource fills
 * its frames through RawReader and converts them with tables built once from the layout, while
 * RawSink supplies only the writing half of PlainSink. With no header to describe a stream, the
 * size given at construction is all that marks where frames begin.
 */
#include "tool/formats/raw_io.h"

#include <stdexcept>
#include <string>

#include "tool/formats/frame_fit.h"
#include "tool/formats/yc_frame.h"
#include "tool/system/checked_math.h"
#include "tool/system/tool_error.h"

namespace tool {
int64_t raw_frame_bytes(RawSize size) { return checked_mul(checked_mul(size.width, size.height), RAW_PIXEL_BYTES); }

FrameLayout raw_frame_layout(RawSize size) { return editor_pixel_layout(size.width, size.height); }

RawReader::RawReader(ByteReader& in, RawSize size) : in_(in), size_(size), frame_bytes_(raw_frame_bytes(size)) {
  if (size.width < 1 || size.height < 1 || !frame_size_problem(size.width, size.height).empty()) {
    throw std::logic_error("raw reader of an unchecked size");
  }
}

bool RawReader::read_frame(std::vector<uint8_t>& frame) {
  frame.resize(static_cast<size_t>(frame_bytes_));
  const size_t got = in_.read(frame.data(), frame.size());
  // Nothing read at a frame boundary is the normal end; a partial frame is an error. For 2x2
  // frames of 24 bytes, a 30-byte stream gives one frame, then "frame 2 has 6 of 24 bytes".
  if (got == 0) return false;
  if (got != frame.size()) {
    throw InputError("raw input does not divide into " + std::to_string(size_.width) + "x" +
                     std::to_string(size_.height) + " frames: frame " + std::to_string(frames_read_ + 1) + " has " +
                     std::to_string(got) + " of " + std::to_string(frame.size()) + " bytes");
  }
  ++frames_read_;
  return true;
}

RawSource::RawSource(ByteReader& in, RawSize size)
    : reader_(in, size), layout_(raw_frame_layout(size)), tables_(sample_tables(layout_)) {}

void RawSource::to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const {
  frame_to_yc(layout_, tables_, frame.data.data(), image, pitch);
}

void RawSource::to_luma(const StreamFrame& frame, int16_t* luma, int32_t pitch) const {
  frame_to_luma(layout_, tables_, frame.data.data(), luma, pitch);
}

void RawSink::write_stream_header(OutputStream&, const FrameLayout& frames) {
  // Width is checked too, since raw output has no header that could announce a different one.
  if (frames.kind != FrameKind::editor_pixels || frames.width != layout().width || frames.height != layout().height) {
    throw std::logic_error("raw frames of another layout");
  }
}

void RawSink::write_frame_bytes(const StreamFrame&, const std::vector<uint8_t>& bytes, OutputStream& out) {
  out.write(bytes.data(), bytes.size());
}

}  // namespace tool
