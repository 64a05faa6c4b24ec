// The filter path writes YUV4MPEG2 (a header line, then a FRAME line and the planes for each frame)
// to an OutputStream. FrameSplitter is such a stream that cuts what is written back into the header
// and whole frames and hands them on, so that a writer of another kind (an encoder, a trimmed
// YUV4MPEG2 file) takes the filter path's output as it stands, --show included.
#pragma once

#include <cstdint>
#include <string>

#include "tool/formats/y4m_format.h"
#include "tool/system/byte_streams.h"

namespace tool {

// What a header line says of the frames that follow. Larger than the filter's frames where --show
// side-by-side puts two side by side.
struct FrameShape {
  FrameLayout layout;
  SampleRange range = SampleRange::video;
};
// Throws InputError for a line that is no YUV4MPEG2 header.
FrameShape parse_frame_shape(const std::string& header_line);

class FrameConsumer {
 public:
  virtual ~FrameConsumer() = default;
  virtual void start(const std::string& header_line, const FrameShape& shape) = 0;
  // marker_line: the FRAME line without its line end; data: layout.frame_bytes bytes.
  virtual void frame(const std::string& marker_line, const uint8_t* data) = 0;
  // A frame boundary, as OutputStream::flush marks it.
  virtual void flush() {}
};

class FrameSplitter : public OutputStream {
 public:
  explicit FrameSplitter(FrameConsumer& consumer) : consumer_(consumer) {}
  void write(const uint8_t* src, size_t n) override;
  void flush() override { consumer_.flush(); }

 private:
  FrameConsumer& consumer_;
  bool started_ = false;
  FrameShape shape_;
  std::string line_;  // the header or FRAME line being read
  bool in_frame_ = false;
  std::string marker_;
  std::vector<uint8_t> data_;
};

}  // namespace tool
