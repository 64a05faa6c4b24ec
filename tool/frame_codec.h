// The two stream formats as the filter run sees them: frames in, the host's YC image, frames out.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/host_records.h"
#include "tool/byte_streams.h"
#include "tool/luma_scale.h"
#include "tool/raw_io.h"
#include "tool/stream_frame.h"
#include "tool/y4m_reader.h"
#include "tool/y4m_writer.h"

namespace tool {

class FrameCodec {
 public:
  virtual ~FrameCodec() = default;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  // Writes what precedes the first frame, if anything.
  virtual void write_header(OutputStream& out) = 0;
  // Reads the next frame; false at a clean end. Throws InputError.
  virtual bool read_frame(StreamFrame& frame) = 0;
  // Fills the top-left width x height pixels of image (rows of pitch pixels).
  virtual void to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const = 0;
  // Writes the output frame for input from the plug-in's result; returns the number of pixels
  // whose luma the filter changed.
  virtual int64_t write_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch, OutputStream& out) = 0;
};

// YUV4MPEG2: the header is read (and checked) by the constructor and repeated unchanged.
class Y4mCodec : public FrameCodec {
 public:
  explicit Y4mCodec(ByteReader& in);
  const StreamHeader& header() const { return reader_.header(); }
  int32_t width() const override { return reader_.header().layout.width; }
  int32_t height() const override { return reader_.header().layout.height; }
  void write_header(OutputStream& out) override;
  bool read_frame(StreamFrame& frame) override { return reader_.read_frame(frame); }
  void to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const override;
  int64_t write_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch, OutputStream& out) override;

 private:
  Y4mReader reader_;
  SampleTables tables_;
  std::vector<uint8_t> output_;
};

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
