// Where the runs take their frames from: a stream read frame by frame, each frame kept as its bytes in
// the source's frame layout (tool/formats/frame_layout.h) and converted on demand to the host's YC
// image (for the plug-in) or to a plane of luma on the editor's y scale (for a run that filters
// planes). YUV4MPEG2 (tool/formats/y4m_stream.h) and raw frames (tool/formats/raw_io.h) implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/host_records.h"
#include "tool/formats/frame_layout.h"

namespace tool {

struct StreamFrame {
  // YUV4MPEG2: the FRAME marker's parameters as they stood after "FRAME" (empty, or starting with a
  // space), repeated on output. Raw frames have none.
  std::string marker_params;
  // The frame's bytes as stored in the stream.
  std::vector<uint8_t> data;
  // Its place in the stream, from 0, where a source that follows the stream gives it (the
  // per-frame caps of --max-change auto are found by it); -1 otherwise.
  int64_t number = -1;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The layout of every frame read_frame gives.
  virtual const FrameLayout& layout() const = 0;
  int32_t width() const { return layout().width; }
  int32_t height() const { return layout().height; }
  // The bytes of every frame as read_frame keeps them, so that a run can make room for its frames
  // before it reads the first.
  size_t frame_bytes() const { return static_cast<size_t>(layout().frame_bytes); }
  // Reads the next frame; false at a clean end. Throws InputError.
  virtual bool read_frame(StreamFrame& frame) = 0;
  // Fills the top-left width x height pixels of image (rows of pitch pixels).
  virtual void to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const = 0;
  // Fills luma with the frame's y values, the very ones to_yc gives: width x height samples, rows of
  // pitch elements.
  virtual void to_luma(const StreamFrame& frame, int16_t* luma, int32_t pitch) const = 0;
};

}  // namespace tool
