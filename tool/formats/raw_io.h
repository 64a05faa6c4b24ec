// Raw frames in the host's own terms, for exact testing and scripting: no header, frames of
// width x height pixels row by row, each pixel three little-endian signed 16-bit values y, cb, cr.
// What goes in is what the plug-in sees; what comes out is the plug-in's result, all three values.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/host_records.h"
#include "tool/formats/frame_codec.h"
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
void yc_to_raw_frame(RawSize size, const PIXEL_YC* image, int32_t pitch, std::vector<uint8_t>& frame);

class RawCodec : public FrameCodec {
 public:
  RawCodec(ByteReader& in, RawSize size) : size_(size), reader_(in, size) {}
  int32_t width() const override { return size_.width; }
  int32_t height() const override { return size_.height; }
  void write_header(OutputStream&) override {}
  bool read_frame(StreamFrame& frame) override { return reader_.read_frame(frame.data); }
  void to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const override;
  int64_t write_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch, OutputStream& out) override;

 private:
  RawSize size_;
  RawReader reader_;
  std::vector<uint8_t> output_;
};

}  // namespace tool
