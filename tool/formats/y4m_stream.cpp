/*
 * Reads and writes YUV4MPEG2 streams frame by frame. Y4mReader takes the header in its
 * constructor, so the layout is known before the first read_frame, and Y4mSource builds its sample
 * tables from that layout. Each frame's marker parameters travel in StreamFrame beside its data,
 * and Y4mSink hands them to Y4mWriter so that the output marker repeats them.
 */
#include "tool/formats/y4m_stream.h"

#include <stdexcept>

#include "tool/formats/foreign_formats.h"
#include "tool/formats/yc_frame.h"
#include "tool/system/tool_error.h"

namespace tool {
namespace {

constexpr std::string_view FRAME_MARKER = "FRAME";

// Throws ForeignInput when the input begins as a file of another format does. `line` is the first
// line as read, `result` how it ended; the bytes after it are read on, since the stream will not be
// read as YUV4MPEG2 anyway, and since the format's first bytes may well hold a line end (a box or
// chunk size, PNG's signature).
void refuse_foreign_input(ByteReader& in, const std::string& line, ByteReader::Line result) {
  std::string start = line.substr(0, FOREIGN_FORMAT_BYTES);
  // The line comes without its line end, which is put back so that the bytes are compared as they
  // stood in the input.
  if (result == ByteReader::Line::complete) start += '\n';
  if (start.size() < FOREIGN_FORMAT_BYTES) {
    const size_t had = start.size();
    start.resize(FOREIGN_FORMAT_BYTES);
    // The string is first grown to give the read room, then cut to the bytes that arrived, so a
    // short input leaves no padding behind. This consumes input, so the stream cannot be parsed
    // afterwards.
    start.resize(had + in.read(reinterpret_cast<uint8_t*>(&start[had]), FOREIGN_FORMAT_BYTES - had));
  }
  if (const ForeignFormat* format = recognise_foreign_format(start)) throw ForeignInput(*format);
}

}  // namespace

Y4mReader::Y4mReader(ByteReader& in) : in_(in) {
  std::string line;
  ByteReader::Line result = in_.read_line(line, MAX_HEADER_LINE);
  if (result == ByteReader::Line::end_of_stream) throw InputError("input is empty: no YUV4MPEG2 stream header");
  // Judge the signature first: other input rarely has a line end within the limit.
  bool signature_so_far =
      STREAM_SIGNATURE.substr(0, line.size()) == std::string_view(line).substr(0, STREAM_SIGNATURE.size()) &&
      (line.size() <= STREAM_SIGNATURE.size() || line[STREAM_SIGNATURE.size()] == ' ');
  // A short line that agrees with the signature as far as it goes passes here: "YUV4" at the end
  // of the input is reported below as ending inside the header, not as a foreign format.
  if (!signature_so_far) {
    refuse_foreign_input(in_, line, result);
    parse_stream_header(line);  // throws: not a YUV4MPEG2 stream
  }
  if (result == ByteReader::Line::too_long) {
    throw InputError("stream header is longer than " + std::to_string(MAX_HEADER_LINE) + " bytes");
  }
  if (result == ByteReader::Line::unterminated) throw InputError("input ends inside the stream header");
  header_ = parse_stream_header(line);
}

bool Y4mReader::read_frame(StreamFrame& frame) {
  // Made only for a message: a frame read without a problem allocates nothing.
  const auto where = [&] {
    return frames_read_ == 0 ? std::string("after the stream header") : "after frame " + std::to_string(frames_read_);
  };
  std::string& line = marker_line_;
  ByteReader::Line result = in_.read_line(line, MAX_HEADER_LINE);
  // A stream may end only here, where a marker would start; an end anywhere later in the frame is
  // an error.
  if (result == ByteReader::Line::end_of_stream) return false;

  // The marker must be a whole word: "FRAME" and "FRAME Ip" are accepted, "FRAMES" is not.
  bool marker = line.compare(0, FRAME_MARKER.size(), FRAME_MARKER) == 0 &&
                (line.size() == FRAME_MARKER.size() || line[FRAME_MARKER.size()] == ' ');
  if (!marker) {
    // An input that stops after "FRA" is reported as cut short rather than as holding a wrong
    // marker.
    bool cut_short = result == ByteReader::Line::unterminated && FRAME_MARKER.substr(0, line.size()) == line;
    if (cut_short) throw InputError(where() + ": input ends inside a FRAME marker");
    throw InputError(where() + ": expected a FRAME marker, found " + quote_excerpt(line));
  }
  if (result == ByteReader::Line::too_long) {
    throw InputError(where() + ": FRAME marker is longer than " + std::to_string(MAX_HEADER_LINE) + " bytes");
  }
  if (result == ByteReader::Line::unterminated) throw InputError(where() + ": input ends inside a FRAME marker");

  const FrameLayout& layout = header_.layout;
  // Keeps the space before the parameters: "FRAME Ip" stores " Ip", which write_frame appends
  // directly after "FRAME". A bare marker stores an empty string.
  frame.marker_params.assign(line, FRAME_MARKER.size());
  frame.data.resize(static_cast<size_t>(layout.frame_bytes));
  size_t got = in_.read(frame.data.data(), frame.data.size());
  if (got != frame.data.size()) {
    throw InputError("frame " + std::to_string(frames_read_ + 1) + " is truncated: " + std::to_string(got) + " of " +
                     std::to_string(frame.data.size()) + " bytes");
  }
  // Counted only once the frame is complete, so the messages above name the frame being read as
  // frames_read_ + 1.
  ++frames_read_;
  return true;
}

void Y4mWriter::write_header(const std::string& header_line) {
  line_ = header_line;
  line_ += '\n';
  out_.write(reinterpret_cast<const uint8_t*>(line_.data()), line_.size());
}

void Y4mWriter::write_frame(const std::string& marker_params, const std::vector<uint8_t>& data) {
  line_ = "FRAME";
  line_ += marker_params;
  line_ += '\n';
  out_.write(reinterpret_cast<const uint8_t*>(line_.data()), line_.size());
  out_.write(data.data(), data.size());
}

// The tables need the header's layout, so the reader has to be constructed first; a bad header
// throws from here.
Y4mSource::Y4mSource(ByteReader& in) : reader_(in), tables_(sample_tables(reader_.header().layout)) {}

void Y4mSource::to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const {
  frame_to_yc(reader_.header().layout, tables_, frame.data.data(), image, pitch);
}

void Y4mSource::to_luma(const StreamFrame& frame, int16_t* luma, int32_t pitch) const {
  frame_to_luma(reader_.header().layout, tables_, frame.data.data(), luma, pitch);
}

void Y4mSink::write_stream_header(OutputStream& out, const FrameLayout& frames) {
  const FrameLayout& own = header_.layout;
  // Width is left out of the comparison because it is the one property the header line can be
  // rewritten for.
  if (frames.kind != FrameKind::planar || frames.height != own.height || frames.bit_depth != own.bit_depth ||
      frames.has_chroma != own.has_chroma || frames.chroma_shift_x != own.chroma_shift_x ||
      frames.chroma_shift_y != own.chroma_shift_y || frames.range != own.range) {
    throw std::logic_error("a YUV4MPEG2 stream of frames its header does not describe");
  }
  Y4mWriter writer(out);
  // At the input's own width the header goes out byte for byte; otherwise only the value of its W
  // tag changes and other tags stay as they were.
  if (frames.width == own.width) {
    writer.write_header(header_.line);
  } else {
    writer.write_header(header_line_with_width(header_.line, frames.width));
  }
}

void Y4mSink::write_frame_bytes(const StreamFrame& input, const std::vector<uint8_t>& bytes, OutputStream& out) {
  Y4mWriter(out).write_frame(input.marker_params, bytes);
}

}  // namespace tool
