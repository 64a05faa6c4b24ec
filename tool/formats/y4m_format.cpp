/*
 * Turns a YUV4MPEG2 header line into a checked StreamHeader. parse_stream_header tests the
 * signature, walks the tokens from header_tokens, checks each known tag with its own helper and
 * looks the colour space up in a fixed table. Only once the size has passed the filter's limits is
 * the frame layout made. Problems in the input end in an InputError that quotes the offending
 * bytes through quote_excerpt.
 */
#include "tool/formats/y4m_format.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "tool/formats/frame_fit.h"
#include "tool/system/tool_error.h"

namespace tool {
namespace {

// 4:2:0 comes in several chroma sitings; the samples are stored alike, so all are handled alike.
// 4:1:1 is NTSC DV's layout, and 8-bit only, as DV is.
constexpr ColourSpace COLOUR_SPACES[] = {
    {"420jpeg", {8, 1, 1, true}},  {"420mpeg2", {8, 1, 1, true}}, {"420paldv", {8, 1, 1, true}},
    {"420", {8, 1, 1, true}},      {"411", {8, 2, 0, true}},      {"422", {8, 1, 0, true}},
    {"444", {8, 0, 0, true}},      {"mono", {8, 0, 0, false}},    {"420p10", {10, 1, 1, true}},
    {"422p10", {10, 1, 0, true}},  {"444p10", {10, 0, 0, true}},  {"mono10", {10, 0, 0, false}},
    {"420p12", {12, 1, 1, true}},  {"422p12", {12, 1, 0, true}},  {"444p12", {12, 0, 0, true}},
    {"mono12", {12, 0, 0, false}}, {"420p16", {16, 1, 1, true}},  {"422p16", {16, 1, 0, true}},
    {"444p16", {16, 0, 0, true}},  {"mono16", {16, 0, 0, false}},
};

// Counts input bytes, not output characters: an escaped byte takes four characters, so a quoted
// excerpt can be longer than this.
constexpr size_t EXCERPT_LEN = 24;
constexpr std::string_view COLOUR_RANGE_TAG = "XCOLORRANGE=";

// Empty text is refused, so a bare "W" or a ratio such as "F:1" fails here. Signs and spaces fail
// as well.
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
  // Drops the tag letter. Tokens are never empty, so substr(1) cannot throw.
  std::string_view digits = token.substr(1);
  if (!all_digits(digits)) {
    throw InputError("stream header " + std::string(what) + " " + quote_excerpt(token) +
                     " is not a positive whole number");
  }
  int64_t value = 0;
  for (char ch : digits) {
    // Both builtins return true on overflow. "W640" goes 0, 6, 64, 640; a number too long for 64
    // bits ends in the error instead of wrapping round.
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, ch - '0', &value)) {
      throw InputError("stream header " + std::string(what) + " " + quote_excerpt(token) + " is out of range");
    }
  }
  if (value == 0) throw InputError("stream header " + std::string(what) + " " + quote_excerpt(token) + " is zero");
  return value;
}

// F and A: num:den, two decimal numbers (0:0 stands for unknown).
void check_ratio(std::string_view token, const char* what) {
  // Splits at the first colon, so a second one lands in the denominator and fails the digit test.
  // "F30000:1001" passes, as does 0:0; the values are never converted to numbers, only their form
  // is checked.
  std::string_view body = token.substr(1);
  size_t colon = body.find(':');
  if (colon == std::string_view::npos || !all_digits(body.substr(0, colon)) || !all_digits(body.substr(colon + 1)) ||
      body.size() > 24) {
    throw InputError("stream header " + std::string(what) + " " + quote_excerpt(token) + " is malformed (expected " +
                     token[0] + "num:den)");
  }
}

void check_interlacing(std::string_view token) {
  // The length is tested first, so token[1] exists when it is looked up.
  if (token.size() != 2 || std::string_view("ptbm?").find(token[1]) == std::string_view::npos) {
    throw InputError("stream header interlacing " + quote_excerpt(token) +
                     " is unknown (expected Ip, It, Ib, Im or I?)");
  }
}

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and callers may
// keep it.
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

// The table's first entry, 420jpeg, is the default, so reordering the table would change how a
// header without a C tag is read.
const ColourSpace& default_colour_space() { return COLOUR_SPACES[0]; }

FrameLayout make_frame_layout(int32_t width, int32_t height, const ColourSpace& colour, SampleRange range) {
  return planar_frame_layout(width, height, colour.sampling, range);
}

// The views point into line, which must outlive them. Runs of spaces yield no empty tokens, so
// callers can read token[0] unchecked.
std::vector<std::string_view> header_tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  // Skips the signature without checking it; min keeps the start within a shorter line, which then
  // has no tokens.
  size_t position = std::min(STREAM_SIGNATURE.size(), line.size());
  while (position < line.size()) {
    if (line[position] == ' ') {
      ++position;
      continue;
    }
    size_t end = line.find(' ', position);
    if (end == std::string_view::npos) end = line.size();
    tokens.push_back(line.substr(position, end - position));
    position = end;
  }
  return tokens;
}

std::string header_line_with_width(std::string_view line, int32_t width) {
  for (std::string_view token : header_tokens(line)) {
    if (token[0] != 'W') continue;
    // The token is a view into line, so subtracting the pointers gives its offset. In "YUV4MPEG2
    // W640 H480" the W is at 10 and its value at 11; the tail resumes at 11 + 4 - 1 = 14, the
    // space before H480.
    const size_t value_at = static_cast<size_t>(token.data() - line.data()) + 1;
    return std::string(line.substr(0, value_at)) + std::to_string(width) +
           std::string(line.substr(value_at + token.size() - 1));
  }
  throw std::logic_error("a stream header without a width");
}

std::string quote_excerpt(std::string_view bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size() && i < EXCERPT_LEN; ++i) {
    // Without the unsigned cast, a byte above 0x7f could be negative and print as more than two
    // hex digits.
    unsigned char ch = static_cast<unsigned char>(bytes[i]);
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
  // The signature must be followed by a space or the end of the line, so "YUV4MPEG20" is refused.
  if (line.substr(0, STREAM_SIGNATURE.size()) != STREAM_SIGNATURE ||
      (line.size() > STREAM_SIGNATURE.size() && line[STREAM_SIGNATURE.size()] != ' ')) {
    throw InputError("input is not a YUV4MPEG2 stream: it starts with " + quote_excerpt(line.substr(0, 12)) +
                     " (ffmpeg writes one with -f yuv4mpegpipe; --raw WxH reads the editor's own frames, "
                     "not ffmpeg's rawvideo)");
  }
  int64_t width = -1;
  int64_t height = -1;
  const ColourSpace* colour = nullptr;
  // A tag given twice makes the stream ambiguous; other readers would take either value.
  bool seen_width = false, seen_height = false, seen_colour = false;
  bool seen_rate = false, seen_aspect = false, seen_interlacing = false, seen_range = false;
  SampleRange range = SampleRange::video;
  // Called before the value is parsed, so a repeated tag is reported as such even when its second
  // value is malformed.
  auto once = [](bool& seen, char tag) {
    if (seen) throw InputError(std::string("stream header gives ") + tag + " twice");
    seen = true;
  };

  for (std::string_view token : header_tokens(line)) {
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
        // The whole remainder must match a tag: "C420p10" is found, while "C420p1" is refused
        // rather than taken as 420.
        colour = find_colour_space(token.substr(1));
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
  if (!seen_width) throw InputError("stream header has no width (W)");
  if (!seen_height) throw InputError("stream header has no height (H)");
  // An empty result means the size fits. The dimensions stay in 64 bits until then, so a huge
  // width is named in the message instead of being cut down by the casts below.
  std::string too_large = frame_size_problem(width, height);
  if (!too_large.empty()) throw InputError(too_large + fit_advice(width, height));

  StreamHeader header;
  // A copy, so the header does not depend on the caller's buffer; the output later repeats this
  // line.
  header.line = std::string(line);
  header.colour = colour ? colour : &default_colour_space();
  header.layout = make_frame_layout(static_cast<int32_t>(width), static_cast<int32_t>(height), *header.colour, range);
  return header;
}

}  // namespace tool
