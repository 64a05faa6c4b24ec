// Reads a YUV4MPEG2 stream: the stream header, then frames, each a FRAME marker line and the planes.
//
// The header is validated whole before any frame is read: W and H (positive decimal numbers, the frame
// within the filter's limits), F and A (num:den), I (p, t, b, m or ?) and C (a supported colour space,
// matched as a whole token; 420jpeg when absent). XCOLORRANGE=FULL marks full-range samples, which
// the luma rule maps differently (tool/luma_scale.h); any other value leaves the video range. Other X
// extensions and unknown tags are kept, not judged: the output repeats the header line byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tool/byte_streams.h"
#include "tool/luma_scale.h"
#include "tool/stream_frame.h"
#include "tool/y4m_format.h"

namespace tool {

// Longest stream header or FRAME marker line accepted (encoders write well under 1 KiB).
constexpr size_t MAX_HEADER_LINE = size_t{1} << 16;

// The stream header line (without its line end) and the frame layout it describes. Throws
// InputError naming the first problem.
struct StreamHeader {
  std::string line;
  FrameLayout layout;
  SampleRange range = SampleRange::video;
};
StreamHeader parse_stream_header(std::string_view line);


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

// A few bytes of a stream, quoted, with anything unprintable escaped: for messages.
std::string quote_excerpt(std::string_view bytes);

}  // namespace tool
