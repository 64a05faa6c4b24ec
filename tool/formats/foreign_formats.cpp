#include "tool/formats/foreign_formats.h"

#include <cctype>

#include "tool/formats/frame_fit.h"
#include "tool/text/message_text.h"

namespace tool {
namespace {

// The pixel formats follow the README's recipes: a film (MP4, WebM, MPEG) goes as 4:2:0, a capture
// (AVI, Matroska, MJPEG) as 4:2:2, which keeps the two fields' colours apart; a picture keeps all of
// its colour as 4:4:4.
constexpr ForeignFormat MP4 = {"an MP4 or QuickTime file", "yuv420p", 0, 0, nullptr};
constexpr ForeignFormat MATROSKA = {"a Matroska file", "yuv422p", 0, 0, nullptr};
constexpr ForeignFormat WEBM = {"a WebM file", "yuv420p", 0, 0, nullptr};
constexpr ForeignFormat AVI = {"an AVI file", "yuv422p", 0, 0, nullptr};
constexpr ForeignFormat MPEG_PROGRAM = {"an MPEG program stream (MPG, VOB)", "yuv420p", 0, 0, nullptr};
constexpr ForeignFormat MPEG_VIDEO = {"an MPEG-1 or MPEG-2 video stream", "yuv420p", 0, 0, nullptr};
constexpr ForeignFormat MPEG_TRANSPORT = {"an MPEG transport stream (TS, M2TS)", "yuv420p", 0, 0, nullptr};
// DV's 4:1:1 (NTSC) goes through as it is; PAL DV is 4:2:0 and taller than the filter handles.
constexpr ForeignFormat NTSC_DV = {"an NTSC DV file", nullptr, 720, 480, nullptr};
constexpr ForeignFormat PAL_DV = {"a PAL DV file", nullptr, 720, 576,
                                  "the filter is made for the dot crawl of 525-line NTSC video"};
// A picture alone is one frame, which has no neighbours to compare with.
constexpr ForeignFormat PNG = {"a PNG picture", "yuv444p", 0, 0, "a single picture comes out unchanged"};
constexpr ForeignFormat JPEG = {"a JPEG picture or MJPEG stream", "yuv422p", 0, 0, nullptr};

constexpr uint8_t TRANSPORT_SYNC = 0x47;

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

uint8_t byte_at(std::string_view bytes, size_t i) { return static_cast<uint8_t>(bytes[i]); }

// Packets of `size` bytes whose sync byte sits `offset` bytes in: two in a row, so that one byte that
// happens to be 0x47 (an ASCII 'G') is not taken for a stream.
bool transport_packets(std::string_view bytes, size_t offset, size_t size) {
  return bytes.size() > offset + size && byte_at(bytes, offset) == TRANSPORT_SYNC &&
         byte_at(bytes, offset + size) == TRANSPORT_SYNC;
}

// Matroska's EBML header names the document type early on: "webm" for WebM, "matroska" otherwise.
const ForeignFormat& matroska_kind(std::string_view bytes) {
  return bytes.substr(0, 64).find("webm") != std::string_view::npos ? WEBM : MATROSKA;
}

// A name as the shell takes it: as it is when it holds nothing the shell acts on, else in double
// quotes (which Windows' command line reads too) or, with a character that double quotes leave
// active, in single quotes. A name that starts with a dash would pass for an option.
std::string shell_word(const std::string& name) {
  std::string word = name.size() > 1 && name[0] == '-' ? "./" + name : name;
  const bool plain =
      word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+,:@%=-") ==
      std::string::npos;
  if (plain && !word.empty()) return printable(word);
  if (word.find_first_of("\"$`\\!") == std::string::npos) return "\"" + printable(word) + "\"";
  std::string quoted = "'";
  for (char ch : word) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return printable(quoted + "'");
}

}  // namespace

const ForeignFormat* recognise_foreign_format(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.size() >= 8) {
    const std::string_view box = bytes.substr(4, 4);
    if (box == "ftyp" || box == "moov" || box == "mdat" || box == "wide" || box == "free") return &MP4;
  }
  if (starts_with(bytes, "\x1a\x45\xdf\xa3"sv)) return &matroska_kind(bytes);
  if (bytes.size() >= 12 && starts_with(bytes, "RIFF") && bytes.substr(8, 4) == "AVI ") return &AVI;
  if (starts_with(bytes, "\x00\x00\x01\xba"sv)) return &MPEG_PROGRAM;
  if (starts_with(bytes, "\x00\x00\x01\xb3"sv)) return &MPEG_VIDEO;
  if (transport_packets(bytes, 0, 188) || transport_packets(bytes, 4, 192)) return &MPEG_TRANSPORT;
  // The header DIF block: section type 0, sequence 0, block 0; the top bit of its fourth byte tells 625
  // lines (PAL) from 525 (NTSC), the other seven are ones.
  if (starts_with(bytes, "\x1f\x07\x00"sv) && bytes.size() >= 4 && (byte_at(bytes, 3) & 0x7f) == 0x3f) {
    return byte_at(bytes, 3) & 0x80 ? &PAL_DV : &NTSC_DV;
  }
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return &PNG;
  if (starts_with(bytes, "\xff\xd8\xff"sv)) return &JPEG;
  return nullptr;
}

bool names_a_video_container(const std::string& name) {
  static const char* const CONTAINERS[] = {"mkv",  "mka", "webm", "mp4",  "m4v", "mov", "avi", "mpg",
                                           "mpeg", "vob", "ts",   "m2ts", "mxf", "dv",  "nut"};
  const size_t dot = name.find_last_of("./");
  if (dot == std::string::npos || name[dot] != '.') return false;
  std::string extension = name.substr(dot + 1);
  for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const char* container : CONTAINERS) {
    if (extension == container) return true;
  }
  return false;
}

std::string foreign_input_message(const ForeignFormat& format, const std::string& input, const std::string& output,
                                  const std::string& options) {
  const std::string what = input.empty() ? "input" : input == "-" ? "standard input" : single_quoted(input);
  const std::string source = input.empty() ? "INPUT" : input == "-" ? "-" : shell_word(input);
  std::string command = "ffmpeg -loglevel error -nostats -i " + source;
  if (format.width > 0) {
    const std::string fit = ffmpeg_fit_filter(format.width, format.height);
    if (!fit.empty()) command += " -vf " + fit;
  }
  if (format.pix_fmt) command += std::string(" -pix_fmt ") + format.pix_fmt;
  command += " -f yuv4mpegpipe - | veltrane";
  if (!options.empty()) command += " " + options;
  if (names_a_video_container(output)) {
    // The tool writes YUV4MPEG2: a container is ffmpeg's to write, with the source's sound.
    command += " | ffmpeg -loglevel error -nostats -f yuv4mpegpipe -i - -i " + source +
               " -map 0:v -map '1:a?' -c:a copy " + shell_word(output);
  } else if (output != "-") {
    command += " - " + shell_word(output);
  }
  std::string message = what + " is " + format.name + ", not a YUV4MPEG2 stream: let ffmpeg decode it: " + command;
  if (format.note) message += std::string(" (") + format.note + ")";
  return message;
}

}  // namespace tool
