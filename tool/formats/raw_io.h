// Raw frames in the host's own terms, for exact testing and scripting: no header, frames of
// width x height pixels row by row, each pixel three little-endian signed 16-bit values y, cb, cr.
// What goes in is what the plug-in sees; what comes out is the plug-in's result, all three values.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/host_records.h"
#include "tool/formats/frame_sink.h"
#include "tool/formats/frame_source.h"
#include "tool/system/byte_streams.h"

namespace tool {

struct RawSize {
  int32_t width = 0;
  int32_t height = 0;
};

constexpr int32_t RAW_PIXEL_BYTES = 6;

// width * height * 6, in checked 64-bit arithmetic.
int64_t raw_frame_bytes(RawSize size);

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

void raw_frame_to_yc(RawSize size, const uint8_t* frame, PIXEL_YC* image, int32_t pitch);

class RawSource : public FrameSource {
 public:
  RawSource(ByteReader& in, RawSize size) : size_(size), reader_(in, size) {}
  int32_t width() const override { return size_.width; }
  int32_t height() const override { return size_.height; }
  size_t frame_bytes() const override {
    return static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height) * RAW_PIXEL_BYTES;
  }
  bool read_frame(StreamFrame& frame) override { return reader_.read_frame(frame.data); }
  void to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const override;
  void to_luma(const StreamFrame& frame, int16_t* luma, int32_t pitch) const override;

 private:
  RawSize size_;
  RawReader reader_;
};

// The plain raw output: no header; each frame the input's pixels with the y the filter changed.
// The filter never touches cb and cr, so they are the input's.
class RawSink : public FrameSink {
 public:
  explicit RawSink(RawSize size) : size_(size) {}
  RawSize size() const { return size_; }
  void write_header(OutputStream&) override {}
  void make_frame(const StreamFrame& input, const LumaPlanes& luma, MadeFrame& made) const override;
  int64_t write_made_frame(const StreamFrame& input, const MadeFrame& made, OutputStream& out) override;

 private:
  RawSize size_;
};

}  // namespace tool
