/*
 * Parses a YUV4MPEG2 stream, hands its frames to the filter in the host's YC format and writes the
 * results back as YUV4MPEG2. The Y4mReader constructor reads the header line, and
 * parse_stream_header turns it into the layout and sample range that later steps rely on. Y4mCodec
 * ties the parts together: read_frame fills a StreamFrame, to_yc converts it, and write_frame
 * merges the filter's result with that same input frame. Header text and marker parameters travel
 * unchanged from reader to writer. Malformed input surfaces as InputError.
 */
#include "tool/y4m_stream.h"

#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "tool/checked_math.h"
#include "tool/frame_fit.h"
#include "tool/tool_error.h"
#include "tool/yc_frame.h"

namespace tool {
namespace {

// 4:2:0 comes in several chroma sitings; the samples are stored alike, so all are handled alike.
// 4:1:1 is NTSC DV's layout, and 8-bit only, as DV is.
constexpr ColourSpace COLOUR_SPACES[] = {
    {"420jpeg", 8, 1, 1, true}, {"420mpeg2", 8, 1, 1, true}, {"420paldv", 8, 1, 1, true}, {"420", 8, 1, 1, true},
    {"411", 8, 2, 0, true},     {"422", 8, 1, 0, true},      {"444", 8, 0, 0, true},      {"mono", 8, 0, 0, false},
    {"420p10", 10, 1, 1, true}, {"422p10", 10, 1, 0, true},  {"444p10", 10, 0, 0, true},  {"mono10", 10, 0, 0, false},
    {"420p12", 12, 1, 1, true}, {"422p12", 12, 1, 0, true},  {"444p12", 12, 0, 0, true},  {"mono12", 12, 0, 0, false},
    {"420p16", 16, 1, 1, true}, {"422p16", 16, 1, 0, true},  {"444p16", 16, 0, 0, true},  {"mono16", 16, 0, 0, false},
};

constexpr std::string_view SIGNATURE = "YUV4MPEG2";
constexpr std::string_view FRAME_MARKER = "FRAME";
constexpr size_t EXCERPT_LEN = 24;
constexpr std::string_view COLOUR_RANGE_TAG = "XCOLORRANGE=";

// An empty string is refused, so a bare W or a ratio such as 30: fails here; signs, spaces and
// decimal points fail as well.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

// A frame dimension: a positive decimal number. Values beyond the filter's limits are parsed (in
// 64 bits, refusing overflow) so that the message can name the size.
int64_t parse_dimension(std::string_view token, const char* what) {
  std::string_view digits = token.substr(1);
  if (!all_digits(digits)) {
    throw InputError("stream header " + std::string(what) + " " + quote_excerpt(token) +
                     " is not a positive whole number");
  }
  int64_t value = 0;
  for (char ch : digits) {
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, ch - '0', &value)) {
      throw InputError("stream header " + std::string(what) + " " + quote_excerpt(token) + " is out of range");
    }
  }
  if (value == 0) throw InputError("stream header " + std::string(what) + " " + quote_excerpt(token) + " is zero");
  return value;
}

// F and A: num:den, two decimal numbers (0:0 stands for unknown).
void check_ratio(std::string_view token, const char* what) {
  std::string_view body = token.substr(1);
  size_t colon = body.find(':');
  // The second half must be digits too, so a second colon, as in 30:1:1, is refused. The numbers
  // are checked as text and not converted; the 24-character cap bounds their length.
  if (colon == std::string_view::npos || !all_digits(body.substr(0, colon)) || !all_digits(body.substr(colon + 1)) ||
      body.size() > 24) {
    throw InputError("stream header " + std::string(what) + " " + quote_excerpt(token) + " is malformed (expected " +
                     token[0] + "num:den)");
  }
}

void check_interlacing(std::string_view token) {
  if (token.size() != 2 || std::string_view("ptbm?").find(token[1]) == std::string_view::npos) {
    throw InputError("stream header interlacing " + quote_excerpt(token) +
                     " is unknown (expected Ip, It, Ib, Im or I?)");
  }
}

}  // namespace

const ColourSpace* find_colour_space(std::string_view tag) {
  for (const ColourSpace& colour : COLOUR_SPACES) {
    if (tag == colour.tag) return &colour;
  }
  return nullptr;
}

std::string supported_colour_spaces() {
  std::string list;
  for (const ColourSpace& colour : COLOUR_SPACES) {
    if (!list.empty()) list += ", ";
    list += colour.tag;
  }
  return list;
}

const ColourSpace& default_colour_space() { return COLOUR_SPACES[0]; }

FrameLayout make_frame_layout(int32_t width, int32_t height, const ColourSpace& colour) {
  // frame_size_problem tests only the upper limits, so the lower bound of 1 is tested here.
  // parse_stream_header has ruled out both cases before it calls.
  if (width < 1 || height < 1 || !frame_size_problem(width, height).empty()) {
    throw std::logic_error("frame layout of an unchecked size");
  }
  FrameLayout layout;
  layout.width = width;
  layout.height = height;
  layout.colour = &colour;
  layout.bytes_per_sample = colour.bit_depth > 8 ? 2 : 1;
  if (colour.has_chroma) {
    layout.chroma_width = static_cast<int32_t>(checked_shift_up(width, colour.chroma_shift_x));
    layout.chroma_height = static_cast<int32_t>(checked_shift_up(height, colour.chroma_shift_y));
  }
  layout.luma_bytes = checked_mul(checked_mul(width, height), layout.bytes_per_sample);
  layout.chroma_plane_bytes =
      checked_mul(checked_mul(layout.chroma_width, layout.chroma_height), layout.bytes_per_sample);
  // Cb and Cr are the same size, hence the doubling: 720x480 in 420 is 345600 luma bytes plus
  // twice 86400, 518400 in all.
  layout.frame_bytes = checked_add(layout.luma_bytes, checked_mul(layout.chroma_plane_bytes, 2));
  return layout;
}

std::string frame_size_problem(int64_t width, int64_t height) {
  if (width <= MAX_FRAME_WIDTH && height <= MAX_FRAME_HEIGHT) return {};
  return "input is " + std::to_string(width) + "x" + std::to_string(height) + ": the filter handles frames up to " +
         std::to_string(MAX_FRAME_WIDTH) + "x" + std::to_string(MAX_FRAME_HEIGHT);
}

std::string quote_excerpt(std::string_view bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size() && i < EXCERPT_LEN; ++i) {
    unsigned char ch = static_cast<unsigned char>(bytes[i]);
    // The quote and the backslash are escaped too, so an escape in the message cannot be mistaken
    // for text from the stream; a line feed shows as \x0a and keeps the message on one line.
    if (ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\') {
      out += static_cast<char>(ch);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", ch);
      out += escaped;
    }
  }
  if (bytes.size() > EXCERPT_LEN) out += "...";
  return out + "\"";
}

StreamHeader parse_stream_header(std::string_view line) {
  // substr shortens itself when the line is shorter than the signature, so a short line compares
  // unequal. The space test refuses a longer word such as YUV4MPEG25.
  if (line.substr(0, SIGNATURE.size()) != SIGNATURE ||
      (line.size() > SIGNATURE.size() && line[SIGNATURE.size()] != ' ')) {
    throw InputError("input is not a YUV4MPEG2 stream: it starts with " + quote_excerpt(line.substr(0, 12)) +
                     " (raw frames need --raw WxH)");
  }
  int64_t width = -1;
  int64_t height = -1;
  const ColourSpace* colour = nullptr;
  // A tag given twice makes the stream ambiguous; other readers would take either value.
  bool seen_width = false, seen_height = false, seen_colour = false;
  bool seen_rate = false, seen_aspect = false, seen_interlacing = false, seen_range = false;
  SampleRange range = SampleRange::video;
  // Called before the value is parsed, so a repeated tag is refused even when both values agree.
  auto once = [](bool& seen, char tag) {
    if (seen) throw InputError(std::string("stream header gives ") + tag + " twice");
    seen = true;
  };

  size_t position = SIGNATURE.size();
  // Spaces are skipped one at a time, so runs of them and trailing ones are accepted, and a token
  // has at least one character, which token[0] below needs.
  while (position < line.size()) {
    if (line[position] == ' ') {
      ++position;
      continue;
    }
    size_t end = line.find(' ', position);
    if (end == std::string_view::npos) end = line.size();
    std::string_view token = line.substr(position, end - position);
    position = end;
    switch (token[0]) {
      case 'W':
        once(seen_width, 'W');
        width = parse_dimension(token, "width");
        break;
      case 'H':
        once(seen_height, 'H');
        height = parse_dimension(token, "height");
        break;
      case 'F':
        once(seen_rate, 'F');
        check_ratio(token, "frame rate");
        break;
      case 'A':
        once(seen_aspect, 'A');
        check_ratio(token, "pixel aspect");
        break;
      case 'I':
        once(seen_interlacing, 'I');
        check_interlacing(token);
        break;
      case 'C':
        once(seen_colour, 'C');
        colour = find_colour_space(token.substr(1));
        // An unsupported tag throws at once, so a null colour after the loop can only mean that
        // the header has no C tag.
        if (!colour) {
          throw InputError("colour space " + quote_excerpt(token) +
                           " is not supported (supported: " + supported_colour_spaces() + ")");
        }
        break;
      case 'X':
        // The colour range decides what every luma sample means, so two of them are as ambiguous as
        // two sizes. Values other than FULL (LIMITED, or one of a later version) keep the video range.
        if (token.substr(0, COLOUR_RANGE_TAG.size()) == COLOUR_RANGE_TAG) {
          if (seen_range) throw InputError("stream header gives XCOLORRANGE twice");
          seen_range = true;
          if (token.substr(COLOUR_RANGE_TAG.size()) == "FULL") range = SampleRange::full;
        }
        // Other X extensions (siting notes and the like) pass through.
        break;
      default:
        // Tags of later versions pass through.
        break;
    }
  }
  // Tags may come in any order, so missing ones show only once the whole line is read. These tests
  // also keep the initial -1 out of the size check, which would accept it.
  if (!seen_width) throw InputError("stream header has no width (W)");
  if (!seen_height) throw InputError("stream header has no height (H)");
  std::string too_large = frame_size_problem(width, height);
  if (!too_large.empty()) throw InputError(too_large + fit_advice(width, height));

  StreamHeader header;
  header.line = std::string(line);
  // The casts lose nothing: parse_dimension refuses zero, and the size check has capped both
  // values at the filter's limits.
  header.layout = make_frame_layout(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                    colour ? *colour : default_colour_space());
  header.range = range;
  return header;
}

Y4mReader::Y4mReader(ByteReader& in) : in_(in) {
  std::string line;
  ByteReader::Line result = in_.read_line(line, MAX_HEADER_LINE);
  if (result == ByteReader::Line::end_of_stream) throw InputError("input is empty: no YUV4MPEG2 stream header");
  // Judge the signature first: other input rarely has a line end within the limit.
  bool signature_so_far = SIGNATURE.substr(0, line.size()) == std::string_view(line).substr(0, SIGNATURE.size()) &&
                          (line.size() <= SIGNATURE.size() || line[SIGNATURE.size()] == ' ');
  if (!signature_so_far) parse_stream_header(line);  // throws: not a YUV4MPEG2 stream
  if (result == ByteReader::Line::too_long) {
    throw InputError("stream header is longer than " + std::to_string(MAX_HEADER_LINE) + " bytes");
  }
  if (result == ByteReader::Line::unterminated) throw InputError("input ends inside the stream header");
  // A complete line holding only the start of the signature, such as YUV4, gets past the prefix
  // test and is refused here.
  header_ = parse_stream_header(line);
}

bool Y4mReader::read_frame(StreamFrame& frame) {
  // Made only for a message: a frame read without a problem allocates nothing.
  const auto where = [&] {
    return frames_read_ == 0 ? std::string("after the stream header") : "after frame " + std::to_string(frames_read_);
  };
  std::string& line = marker_line_;
  ByteReader::Line result = in_.read_line(line, MAX_HEADER_LINE);
  // A blank line after the last frame is not an end: it fails the marker test below.
  if (result == ByteReader::Line::end_of_stream) return false;

  bool marker = line.compare(0, FRAME_MARKER.size(), FRAME_MARKER) == 0 &&
                (line.size() == FRAME_MARKER.size() || line[FRAME_MARKER.size()] == ' ');
  if (!marker) {
    // Input that stops after FRA is reported as cut short; FRX, or a complete line FRA, is
    // reported as a wrong marker.
    bool cut_short = result == ByteReader::Line::unterminated && FRAME_MARKER.substr(0, line.size()) == line;
    if (cut_short) throw InputError(where() + ": input ends inside a FRAME marker");
    throw InputError(where() + ": expected a FRAME marker, found " + quote_excerpt(line));
  }
  if (result == ByteReader::Line::too_long) {
    throw InputError(where() + ": FRAME marker is longer than " + std::to_string(MAX_HEADER_LINE) + " bytes");
  }
  if (result == ByteReader::Line::unterminated) throw InputError(where() + ": input ends inside a FRAME marker");

  const FrameLayout& layout = header_.layout;
  // Copies from the character after FRAME, so the text is empty or starts with the space that
  // write_frame needs: "FRAME Ip" gives " Ip".
  frame.marker_params.assign(line, FRAME_MARKER.size());
  // Frames of one stream are equal in size, so a StreamFrame passed in again keeps its buffer.
  frame.data.resize(static_cast<size_t>(layout.frame_bytes));
  size_t got = in_.read(frame.data.data(), frame.data.size());
  if (got != frame.data.size()) {
    throw InputError("frame " + std::to_string(frames_read_ + 1) + " is truncated: " + std::to_string(got) + " of " +
                     std::to_string(frame.data.size()) + " bytes");
  }
  // Counted only after the planes are complete, so a truncated frame does not count and the
  // message above adds 1 for its number.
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
  // data must hold exactly one frame's bytes; its size is not checked here, and a wrong one would
  // shift the next marker.
  out_.write(data.data(), data.size());
}

// reader_ is declared before tables_ and so is built first; tables_ needs the bit depth and range
// of the parsed header. Swapping the two members would read the header before it exists.
Y4mCodec::Y4mCodec(ByteReader& in)
    : reader_(in), tables_(reader_.header().layout.colour->bit_depth, reader_.header().range) {}

void Y4mCodec::write_header(OutputStream& out) { Y4mWriter(out).write_header(reader_.header().line); }

void Y4mCodec::to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const {
  frame_to_yc(reader_.header().layout, tables_, frame.data.data(), image, pitch);
}

int64_t Y4mCodec::write_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch, OutputStream& out) {
  // The input frame is needed again here, so the caller must keep its data until the result is
  // written. output_ is a member so that its buffer can be reused from frame to frame.
  const int64_t changed = yc_to_frame(reader_.header().layout, tables_, input.data.data(), result, pitch, output_);
  Y4mWriter(out).write_frame(input.marker_params, output_);
  return changed;
}

}  // namespace tool
