// YUV4MPEG2 written from a file's frames where only some are written: the neighbours a trim reads
// beside its range pass through the filter and are left out here, as the link's timing says.
#pragma once

#include "tool/media/frame_splitter.h"
#include "tool/media/media_link.h"
#include "tool/system/byte_streams.h"

namespace tool {

class TrimmedY4m : public FrameConsumer {
 public:
  TrimmedY4m(OutputStream& out, MediaLink& link) : out_(out), link_(link) {}
  void start(const std::string& header_line, const FrameShape& shape) override;
  void frame(const std::string& marker_line, const uint8_t* data) override;
  void flush() override { out_.flush(); }

 private:
  OutputStream& out_;
  MediaLink& link_;
  size_t frame_bytes_ = 0;
  std::string line_;
};

}  // namespace tool
