// Files the tool does not read, known by their first bytes: the containers and codecs that video most
// often comes in. Given one of them, the tool says what it is and the ffmpeg command that turns it into
// a stream it reads, instead of quoting bytes that mean nothing to the user.
//
// Each is recognised by what its format puts first: the ISO base media box "ftyp" (or a QuickTime
// atom) at offset 4, the EBML magic of Matroska and WebM, "RIFF" with the form "AVI ", the MPEG pack
// and sequence start codes, the sync byte of two transport stream packets in a row (188 bytes apart,
// or 192 with the timestamp of Blu-ray's M2TS), a DV header DIF block, the PNG signature and the JPEG
// start of image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tool/system/tool_error.h"

namespace tool {

struct ForeignFormat {
  const char* name;  // for messages: "an MP4 or QuickTime file"
  // What ffmpeg converts the pictures to on the way to the tool (as the README's recipe for such
  // files does), or null where the file's own format goes through as it is (DV).
  const char* pix_fmt;
  // The frame size where the format fixes it (DV), so that a frame larger than the filter handles gets
  // its crop or scale in the command; 0 where the file says it elsewhere.
  int32_t width;
  int32_t height;
  const char* note;  // what to know besides, said after the command; null for nothing
};

// Enough of the start for every recognition: a transport stream is known by its second packet's sync
// byte, 192 bytes on at most.
constexpr size_t FOREIGN_FORMAT_BYTES = 2 * 192;

// The format that first_bytes (the start of the input, as much as there is up to
// FOREIGN_FORMAT_BYTES) begins like, or null.
const ForeignFormat* recognise_foreign_format(std::string_view first_bytes);

// The message refusing such input, with the command that decodes it for the tool, e.g.
//   'film.mp4' is an MP4 or QuickTime file, not a YUV4MPEG2 stream: let ffmpeg decode it:
//   ffmpeg -loglevel error -nostats -i film.mp4 -pix_fmt yuv420p -f yuv4mpegpipe - | veltrane - out.y4m
// (one line). input and output are the names given on the command line, "-" for the standard streams;
// an empty input stands for one whose name is not known here ("input", and INPUT in the command).
// options: the user's options, shell-quoted, for the tool in the command. An output that names a
// container other than YUV4MPEG2 gets a second ffmpeg that encodes into it, with the source's sound.
std::string foreign_input_message(const ForeignFormat& format, const std::string& input, const std::string& output,
                                  const std::string& options = "");

// Whether a file name ends in the extension of a video container other than YUV4MPEG2 (.mkv, .mp4...).
bool names_a_video_container(const std::string& name);

// The refusal of such input where it is read, which knows no file names; the program, which does,
// words it again with foreign_input_message.
class ForeignInput : public InputError {
 public:
  explicit ForeignInput(const ForeignFormat& format)
      : InputError(foreign_input_message(format, "", "-")), format_(&format) {}
  const ForeignFormat& format() const { return *format_; }

 private:
  const ForeignFormat* format_;
};

}  // namespace tool
