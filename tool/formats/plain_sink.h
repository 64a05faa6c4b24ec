// The plain output of a stream format: each frame the input's bytes with the luma the filter replaced,
// in the input's own frame layout, written with what the format puts around frames. YUV4MPEG2
// (tool/formats/y4m_stream.h) and raw frames (tool/formats/raw_io.h) are plain sinks.
//
// Making a frame is the same for every format, from the layout alone; a format says only how a
// stream begins and how a frame is written. A format that can, writes a stream of frames of another
// layout as well: the frames the output settings show instead of the video (tool/output/show_frames.h).
#pragma once

#include <cstdint>
#include <vector>

#include "tool/formats/frame_layout.h"
#include "tool/formats/frame_sink.h"
#include "tool/formats/luma_scale.h"
#include "tool/system/byte_streams.h"

namespace tool {

class PlainSink : public FrameSink {
 public:
  explicit PlainSink(const FrameLayout& layout);
  // The layout of the input's frames, and of the frames made from them.
  const FrameLayout& layout() const { return layout_; }

  // Writes what precedes the first frame of a stream whose frames have the layout `frames`: this
  // sink's own, or that of frames shown instead, which differ from it at most in width. Throws
  // std::logic_error for a layout the format cannot write.
  virtual void write_stream_header(OutputStream& out, const FrameLayout& frames) = 0;
  // Writes one frame of the stream's layout, in the place of input (whose marker it repeats, where
  // the format has one).
  virtual void write_frame_bytes(const StreamFrame& input, const std::vector<uint8_t>& bytes, OutputStream& out) = 0;

  void write_header(OutputStream& out) override { write_stream_header(out, layout_); }
  void make_frame(const StreamFrame& input, const LumaPlanes& luma, MadeFrame& made) const override;
  int64_t write_made_frame(const StreamFrame& input, const MadeFrame& made, OutputStream& out) override;

 private:
  FrameLayout layout_;
  SampleTables tables_;
};

}  // namespace tool
