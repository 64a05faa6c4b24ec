// YUV4MPEG2 as the tool reads and writes it: the colour spaces it handles, the layout of a frame,
// the stream header, frames read and written, and the codec that gives the filter run its frames.
//
// The header is validated whole before any frame is read: W and H (positive decimal numbers, the frame
// within the filter's limits), F and A (num:den), I (p, t, b, m or ?) and C (a supported colour space,
// matched as a whole token; 420jpeg when absent). XCOLORRANGE=FULL marks full-range samples, which
// the luma rule maps differently (tool/luma_scale.h); any other value leaves the video range. Other X
// extensions and unknown tags are kept, not judged: the output repeats the header line byte for byte.
// A frame is a FRAME marker line, whose parameters are kept and repeated, and the planes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/host_records.h"
#include "plugin/frame_size.h"
#include "tool/byte_streams.h"
#include "tool/frame_codec.h"
#include "tool/luma_scale.h"

namespace tool {

// The largest frame the filter handles; larger input is refused before any frame is read.
constexpr int32_t MAX_FRAME_WIDTH = MAX_FRAME_W;
constexpr int32_t MAX_FRAME_HEIGHT = MAX_FRAME_H;

struct ColourSpace {
  const char* tag;         // the header's C tag without the C, e.g. "420p10"
  int32_t bit_depth;       // 8, 10, 12 or 16; above 8 a sample is two bytes, little-endian
  int32_t chroma_shift_x;  // log2 of the horizontal and vertical chroma subsampling
  int32_t chroma_shift_y;
  bool has_chroma;  // false for mono: the frame is the luma plane alone
};

// The colour space of a C tag (without the C), matched as a whole token; null when not supported.
const ColourSpace* find_colour_space(std::string_view tag);
// The supported tags, comma separated, for messages.
std::string supported_colour_spaces();
// The colour space of a header without a C tag.
const ColourSpace& default_colour_space();

// The planes of one frame: Y, then Cb and Cr (none for mono), each row by row without padding.
// Subsampled chroma planes round their size up, so odd sizes keep their last column and row.
struct FrameLayout {
  int32_t width = 0;
  int32_t height = 0;
  const ColourSpace* colour = nullptr;
  int32_t bytes_per_sample = 1;
  int32_t chroma_width = 0;
  int32_t chroma_height = 0;
  int64_t luma_bytes = 0;
  int64_t chroma_plane_bytes = 0;
  int64_t frame_bytes = 0;
};

// Computes the layout in checked 64-bit arithmetic. Expects 1 <= width, height <= the filter's limits.
FrameLayout make_frame_layout(int32_t width, int32_t height, const ColourSpace& colour);

// "input is WxH: the filter handles frames up to 720x480" when the frame is too large, else empty.
std::string frame_size_problem(int64_t width, int64_t height);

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

// A few bytes of a stream, quoted, with anything unprintable escaped: for messages.
std::string quote_excerpt(std::string_view bytes);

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

// The filter run's YUV4MPEG2: the header is read (and checked) by the constructor and repeated
// unchanged; each frame goes to the host's YC image (tool/yc_frame.h) and comes back with the luma
// the filter replaced.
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

}  // namespace tool
