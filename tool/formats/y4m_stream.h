// YUV4MPEG2 streams as the tool reads and writes them (the format itself: tool/formats/y4m_format.h):
// frames read and written, and the source and the sink the runs take them from and put them to. A frame is a FRAME
// marker line, whose parameters are kept and repeated, and the planes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/host_records.h"
#include "tool/formats/frame_sink.h"
#include "tool/formats/frame_source.h"
#include "tool/formats/luma_scale.h"
#include "tool/formats/plain_sink.h"
#include "tool/formats/y4m_format.h"
#include "tool/system/byte_streams.h"

namespace tool {

// Frames in: the header when it is constructed, then one frame at a time.
class Y4mReader {
 public:
  // Reads and checks the stream header. Throws InputError.
  explicit Y4mReader(ByteReader& in);

  const StreamHeader& header() const { return header_; }
  // Reads the next frame into frame. Returns false at a clean end (the stream ends where a FRAME
  // marker would start). A missing or corrupt marker, trailing bytes and a truncated frame are
  // InputError.
  bool read_frame(StreamFrame& frame);
  int64_t frames_read() const { return frames_read_; }

 private:
  ByteReader& in_;
  StreamHeader header_;
  int64_t frames_read_ = 0;
  std::string marker_line_;  // the last FRAME line, kept so that reading a frame allocates nothing
};

// Frames out: the header line, then each frame's marker and planes.
class Y4mWriter {
 public:
  explicit Y4mWriter(OutputStream& out) : out_(out) {}
  // header_line without its line end, e.g. the input's header unchanged.
  void write_header(const std::string& header_line);
  // marker_params: empty, or the parameters after "FRAME" starting with a space.
  void write_frame(const std::string& marker_params, const std::vector<uint8_t>& data);

 private:
  OutputStream& out_;
  std::string line_;
};

// The runs' YUV4MPEG2 source: the header is read (and checked) by the constructor; each frame goes
// to the host's YC image or a luma plane (tool/formats/yc_frame.h).
class Y4mSource : public FrameSource {
 public:
  explicit Y4mSource(ByteReader& in);
  const StreamHeader& header() const { return reader_.header(); }
  const FrameLayout& layout() const override { return reader_.header().layout; }
  bool read_frame(StreamFrame& frame) override { return reader_.read_frame(frame); }
  void to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const override;
  void to_luma(const StreamFrame& frame, int16_t* luma, int32_t pitch) const override;

 private:
  Y4mReader reader_;
  SampleTables tables_;
};

// The plain YUV4MPEG2 output: the input's header repeated unchanged, each frame the input's bytes
// with the luma the filter replaced after the input's FRAME marker. A stream of wider frames has the
// input's header with its W tag that width, every other tag as it came.
class Y4mSink : public PlainSink {
 public:
  explicit Y4mSink(const StreamHeader& header) : PlainSink(header.layout), header_(header) {}
  const StreamHeader& header() const { return header_; }
  void write_stream_header(OutputStream& out, const FrameLayout& frames) override;
  void write_frame_bytes(const StreamFrame& input, const std::vector<uint8_t>& bytes, OutputStream& out) override;

 private:
  StreamHeader header_;
};

}  // namespace tool
