// The YUV4MPEG2 reader on arbitrary bytes: it either reads frames that are exactly the stream's bytes
// or stops with an InputError, and never reads outside its buffers. Every input is read twice, once
// in one piece and once a few bytes per read as a pipe delivers it; both readings must agree, so the
// buffering of ByteReader cannot change what is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/tool/test_streams.h"
#include "tool/formats/frame_fit.h"
#include "tool/formats/frame_source.h"
#include "tool/formats/y4m_stream.h"
#include "tool/system/byte_streams.h"
#include "tool/system/tool_error.h"

namespace {

struct Reading {
  bool header_read = false;
  tool::StreamHeader header;
  std::vector<tool::StreamFrame> frames;
  bool ended_cleanly = false;
  std::string error;  // the InputError's message, when the reading stopped on one
};

Reading read_all(tool::InputStream& in) {
  Reading reading;
  try {
    tool::ByteReader bytes(in);
    tool::Y4mReader reader(bytes);
    reading.header_read = true;
    reading.header = reader.header();
    tool::StreamFrame frame;
    while (reader.read_frame(frame)) reading.frames.push_back(frame);
    fuzz::check(reader.frames_read() == static_cast<int64_t>(reading.frames.size()), "frames_read() miscounts");
    reading.ended_cleanly = true;
  } catch (const tool::InputError& error) {
    reading.error = error.what();
  }
  return reading;
}

bool same_frames(const std::vector<tool::StreamFrame>& a, const std::vector<tool::StreamFrame>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].marker_params != b[i].marker_params || a[i].data != b[i].data) return false;
  }
  return true;
}

// The layout follows from the size and the colour space alone.
void check_layout(const tool::StreamHeader& header) {
  const tool::FrameLayout& layout = header.layout;
  fuzz::check(layout.width >= 1 && layout.width <= tool::MAX_FRAME_WIDTH, "width outside 1..720");
  fuzz::check(layout.height >= 1 && layout.height <= tool::MAX_FRAME_HEIGHT, "height outside 1..480");
  fuzz::check(header.colour != nullptr, "no colour space");
  const tool::PlanarSampling& colour = header.colour->sampling;
  fuzz::check(layout.kind == tool::FrameKind::planar && layout.bit_depth == colour.bit_depth, "planar samples");
  const int64_t bytes_per_sample = colour.bit_depth > 8 ? 2 : 1;
  fuzz::check(layout.bytes_per_sample == bytes_per_sample, "bytes per sample");
  fuzz::check(layout.luma_bytes == int64_t{layout.width} * layout.height * bytes_per_sample, "luma plane size");
  int64_t chroma = 0;
  if (colour.has_chroma) {
    const int64_t cw = (int64_t{layout.width} + (1 << colour.chroma_shift_x) - 1) >> colour.chroma_shift_x;
    const int64_t ch = (int64_t{layout.height} + (1 << colour.chroma_shift_y) - 1) >> colour.chroma_shift_y;
    fuzz::check(layout.chroma_width == cw && layout.chroma_height == ch, "chroma plane dimensions");
    chroma = cw * ch * bytes_per_sample;
    fuzz::check(layout.chroma_plane_bytes == chroma, "chroma plane size");
  }
  fuzz::check(layout.frame_bytes == layout.luma_bytes + 2 * chroma, "frame size");
}

// What was read is the input itself: the header line, then for every frame its marker line and
// exactly frame_bytes bytes, back to back. A clean end comes exactly at the end of the input.
void check_against_input(const Reading& reading, const std::string& input) {
  const std::string& line = reading.header.line;
  fuzz::check(input.compare(0, line.size(), line) == 0 && input.size() > line.size() && input[line.size()] == '\n',
              "the header is not the input's first line");
  size_t at = line.size() + 1;
  for (const tool::StreamFrame& frame : reading.frames) {
    const std::string marker = "FRAME" + frame.marker_params + "\n";
    fuzz::check(input.compare(at, marker.size(), marker) == 0, "a marker is not the input's");
    at += marker.size();
    fuzz::check(static_cast<int64_t>(frame.data.size()) == reading.header.layout.frame_bytes, "frame size");
    fuzz::check(input.compare(at, frame.data.size(), std::string(frame.data.begin(), frame.data.end())) == 0,
                "frame bytes are not the input's");
    at += frame.data.size();
  }
  if (reading.ended_cleanly) fuzz::check(at == input.size(), "a clean end before the end of the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  tool::MemoryInput whole_input(input);
  const Reading whole = read_all(whole_input);
  tool_test::TrickleInput trickled_input(input);
  const Reading trickled = read_all(trickled_input);

  fuzz::check(whole.header_read == trickled.header_read && whole.ended_cleanly == trickled.ended_cleanly &&
                  whole.error == trickled.error,
              "read in one piece: \"" + whole.error + "\"; a few bytes at a time: \"" + trickled.error + "\"");
  fuzz::check(whole.ended_cleanly != !whole.error.empty(), "neither a clean end nor a message");
  if (!whole.header_read) return 0;
  fuzz::check(whole.header.line == trickled.header.line, "the two readings found different headers");
  fuzz::check(same_frames(whole.frames, trickled.frames), "the two readings found different frames");
  check_layout(whole.header);
  check_against_input(whole, input);
  return 0;
}
