// A stream format as the filter run sees it: frames read from the stream, the host's YC image of
// each, and each frame written back from the plug-in's result. YUV4MPEG2 (tool/formats/y4m_stream.h) and raw
// frames (tool/formats/raw_io.h) implement it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/host_records.h"
#include "tool/system/byte_streams.h"

namespace tool {

struct StreamFrame {
  // YUV4MPEG2: the FRAME marker's parameters as they stood after "FRAME" (empty, or starting with a
  // space), repeated on output. Raw frames have none.
  std::string marker_params;
  // The frame's bytes as stored in the stream.
  std::vector<uint8_t> data;
};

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

}  // namespace tool
