// Raw frames in the host's own terms, for exact testing and scripting: no header, frames of
// width x height pixels row by row, each pixel three little-endian signed 16-bit values y, cb, cr.
// What goes in is what the plug-in sees; what comes out is the plug-in's result, all three values.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/host_records.h"
#include "tool/formats/frame_layout.h"
#include "tool/formats/frame_source.h"
#include "tool/formats/luma_scale.h"
#include "tool/formats/plain_sink.h"
#include "tool/system/byte_streams.h"

namespace tool {

struct RawSize {
  int32_t width = 0;
  int32_t height = 0;
};

constexpr int32_t RAW_PIXEL_BYTES = EDITOR_PIXEL_BYTES;

// width * height * 6, in checked 64-bit arithmetic.
int64_t raw_frame_bytes(RawSize size);

// The layout of raw frames: the editor's pixels.
FrameLayout raw_frame_layout(RawSize size);

class RawReader {
 public:
  // size must be within the filter's limits.
  RawReader(ByteReader& in, RawSize size);
  // Reads the next frame; false when the stream ends where a frame would start. A stream that does
  // not divide into whole frames is an InputError.
  bool read_frame(std::vector<uint8_t>& frame);
  int64_t frames_read() const { return frames_read_; }

 private:
  ByteReader& in_;
  RawSize size_;
  int64_t frame_bytes_;
  int64_t frames_read_ = 0;
};

class RawSource : public FrameSource {
 public:
  // size must be within the filter's limits.
  RawSource(ByteReader& in, RawSize size);
  const FrameLayout& layout() const override { return layout_; }
  bool read_frame(StreamFrame& frame) override { return reader_.read_frame(frame.data); }
  void to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const override;
  void to_luma(const StreamFrame& frame, int16_t* luma, int32_t pitch) const override;

 private:
  RawReader reader_;
  FrameLayout layout_;
  SampleTables tables_;
};

// The plain raw output: no header; each frame the input's pixels with the y the filter changed.
// The filter never touches cb and cr, so they are the input's. Raw frames have the one layout.
class RawSink : public PlainSink {
 public:
  explicit RawSink(RawSize size) : PlainSink(raw_frame_layout(size)) {}
  void write_stream_header(OutputStream& out, const FrameLayout& frames) override;
  void write_frame_bytes(const StreamFrame& input, const std::vector<uint8_t>& bytes, OutputStream& out) override;
};

}  // namespace tool
