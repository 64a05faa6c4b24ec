// The first bytes of each format, as its published layout has them, and what the tool then says.
#include "tool/formats/foreign_formats.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// A transport stream: packets of `size` bytes, each starting with the sync byte `offset` bytes in.
std::string transport_stream(size_t size, size_t offset, int packets) {
  std::string bytes;
  // Every packet gets its own sync byte at the same offset, so the marks lie exactly one packet
  // apart: 0, 188 and 376 for three packets of 188 bytes, and 4, 196 and 388 for packets of 192
  // with the mark 4 bytes in.
  for (int p = 0; p < packets; ++p) {
    // The filler must differ from 0x47, or a stray match could stand in for the sync byte set
    // below.
    std::string packet(size, '\xff');
    packet[offset] = '\x47';
    bytes += packet;
  }
  return bytes;
}

// Matroska and WebM: the EBML magic, the header's size, and its elements up to the document type.
std::string ebml_header(const std::string& doc_type) {
  // The document type's length is one byte with its top bit set: 0x88 for the 8 letters of
  // "matroska", 0x84 for the 4 of "webm". The cast makes it a char, which a string can append.
  return "\x1a\x45\xdf\xa3\xa3\x42\x86\x81\x01\x42\xf7\x81\x01\x42\xf2\x81\x04\x42\xf3\x81\x08\x42\x82"s +
         static_cast<char>(0x80 | doc_type.size()) + doc_type + "\x42\x87\x81\x04"s;
}

// The bytes are a std::string because many rows hold zeros, at which a plain C string would end.
struct Case {
  const char* name;
  std::string bytes;
  const char* format;  // the name it is given, or null for none
};

TEST(ForeignFormat, IsKnownByItsFirstBytes) {
  // Literals are split where a letter after a hex escape would be read as another hex digit, as
  // the f of ftyp after \x20. The rows with null are mostly near misses: RIFF with WAVE in place
  // of AVI, a lone sync byte, a text starting with G (0x47) that has a space 188 bytes on, a magic
  // number one byte short. The two-packet row is cut to 189 bytes, so its last byte is the second
  // sync byte. The two DV rows differ in the top bit of the fourth byte alone.
  const Case cases[] = {
      {"mp4",
       "\x00\x00\x00\x20"
       "ftypisom\x00\x00\x02\x00isomiso2avc1mp41"s,
       "an MP4 or QuickTime file"},
      {"mov",
       "\x00\x00\x00\x14"
       "ftypqt  \x00\x00\x02\x00qt  "s,
       "an MP4 or QuickTime file"},
      {"old_mov",
       "\x00\x00\x00\x08"
       "wide\x00\x01\x00\x00mdat"s,
       "an MP4 or QuickTime file"},
      {"mov_movie_first",
       "\x00\x00\x01\x00"
       "moov\x00\x00\x00\x6cmvhd"s,
       "an MP4 or QuickTime file"},
      {"matroska", ebml_header("matroska"), "a Matroska file"},
      {"webm", ebml_header("webm"), "a WebM file"},
      {"avi",
       "RIFF\x24\x0a\x01\x00"
       "AVI LIST"s,
       "an AVI file"},
      {"wave",
       "RIFF\x24\x0a\x01\x00"
       "WAVEfmt "s,
       nullptr},
      {"mpeg_program", "\x00\x00\x01\xba\x44\x00\x04\x00\x04\x01"s, "an MPEG program stream (MPG, VOB)"},
      {"mpeg_video", "\x00\x00\x01\xb3\x2d\x01\xe0\x24"s, "an MPEG-1 or MPEG-2 video stream"},
      {"transport", transport_stream(188, 0, 3), "an MPEG transport stream (TS, M2TS)"},
      {"m2ts", transport_stream(192, 4, 3), "an MPEG transport stream (TS, M2TS)"},
      {"transport_two_packets", transport_stream(188, 0, 2).substr(0, 189), "an MPEG transport stream (TS, M2TS)"},
      {"one_packet_only", transport_stream(188, 0, 1), nullptr},
      {"one_g", "GIF is not a transport stream"s + std::string(200, ' '), nullptr},
      {"ntsc_dv", "\x1f\x07\x00\x3f\x78\x78\x78\x78"s, "an NTSC DV file"},
      {"pal_dv", "\x1f\x07\x00\xbf\x78\x78\x78\x78"s, "a PAL DV file"},
      {"dif_block_not_a_header", "\x3f\x07\x00\x3f\x78\x78\x78\x78"s, nullptr},
      {"png", "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR"s, "a PNG picture"},
      {"jpeg", "\xff\xd8\xff\xe0\x00\x10JFIF\x00"s, "a JPEG picture or MJPEG stream"},
      {"yuv4mpeg2", "YUV4MPEG2 W720 H480 F30000:1001 It A10:11 C411\n"s, nullptr},
      {"text", "hello\n"s, nullptr},
      {"empty", ""s, nullptr},
      {"cut_short", "\x1a\x45\xdf"s, nullptr},
      {"zeros", std::string(400, '\0'), nullptr},
  };
  for (const Case& c : cases) {
    // A longer row is cut to FOREIGN_FORMAT_BYTES; a shorter one, the empty one included, is
    // passed whole.
    const tool::ForeignFormat* format =
        tool::recognise_foreign_format(std::string_view(c.bytes).substr(0, tool::FOREIGN_FORMAT_BYTES));
    if (!c.format) {
      // The message is built only when the check fails, so the name is read only from a format
      // that is not null.
      EXPECT_EQ(format, nullptr) << c.name << ": taken for " << format->name;
    } else {
      // This has to stop the test, since the next line reads through the pointer.
      ASSERT_NE(format, nullptr) << c.name;
      // Compares the text; EXPECT_EQ on two char pointers would compare addresses.
      EXPECT_STREQ(format->name, c.format) << c.name;
    }
  }
}

// Throws for unknown bytes, so that a bad row fails the test instead of reading through a null
// pointer.
const tool::ForeignFormat& format_of(const std::string& bytes) {
  const tool::ForeignFormat* format = tool::recognise_foreign_format(bytes);
  if (!format) throw std::logic_error("no such format");
  return *format;
}

// The command after the colon is one to type: the names as the shell takes them, the pixel format the
// tool reads, and the crop a frame taller than the filter handles needs.
TEST(ForeignFormat, IsRefusedWithTheCommandThatDecodesIt) {
  struct Message {
    const char* name;
    std::string bytes;
    // "-" is standard input; an empty name makes the message say "input" and put INPUT in the
    // command.
    std::string input;
    // With "-" the command ends in a bare veltrane; a named file needs "- out.y4m", the dash
    // holding the input's place.
    std::string output;
    std::string message;
  };
  const std::string mp4 =
      "\x00\x00\x00\x20"
      "ftypisom"s;
  // A plain name stays bare, and one with a space or an apostrophe goes in double quotes. A dollar
  // sign needs single quotes, as the shell would expand it in double ones; an apostrophe inside
  // them is written '\''. A leading dash gets ./ in front so that it is not taken for an option,
  // and a newline is shown as \x0a, which keeps the message on one line. The PAL crop drops 48
  // rows at the top and 48 below: 576 - 480 = 96.
  const Message cases[] = {
      {"files", mp4, "film.mp4", "out.y4m",
       "'film.mp4' is an MP4 or QuickTime file, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel error "
       "-nostats -i film.mp4 -pix_fmt yuv420p -f yuv4mpegpipe - | veltrane - out.y4m"},
      {"standard_streams",
       "RIFF\x24\x0a\x01\x00"
       "AVI LIST"s,
       "-", "-",
       "standard input is an AVI file, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel error "
       "-nostats -i - -pix_fmt yuv422p -f yuv4mpegpipe - | veltrane"},
      {"unnamed", mp4, "", "-",
       "input is an MP4 or QuickTime file, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel error "
       "-nostats -i INPUT -pix_fmt yuv420p -f yuv4mpegpipe - | veltrane"},
      {"quoted_names", mp4, "my film.mp4", "it's clean.y4m",
       "'my film.mp4' is an MP4 or QuickTime file, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel "
       "error -nostats -i \"my film.mp4\" -pix_fmt yuv420p -f yuv4mpegpipe - | veltrane - \"it's clean.y4m\""},
      {"names_with_dollars_and_dashes", mp4, "$1.mp4", "-o.y4m",
       "'$1.mp4' is an MP4 or QuickTime file, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel error "
       "-nostats -i '$1.mp4' -pix_fmt yuv420p -f yuv4mpegpipe - | veltrane - ./-o.y4m"},
      {"single_quote_in_single_quotes", mp4, "it's $5.mp4", "-",
       "'it's $5.mp4' is an MP4 or QuickTime file, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel "
       "error -nostats -i 'it'\\''s $5.mp4' -pix_fmt yuv420p -f yuv4mpegpipe - | veltrane"},
      {"control_characters", mp4, "a\nb.mp4", "-",
       "'a\\x0ab.mp4' is an MP4 or QuickTime file, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel "
       "error -nostats -i \"a\\x0ab.mp4\" -pix_fmt yuv420p -f yuv4mpegpipe - | veltrane"},
      {"ntsc_dv", "\x1f\x07\x00\x3f"s, "capture.dv", "dv.y4m",
       "'capture.dv' is an NTSC DV file, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel error "
       "-nostats -i capture.dv -f yuv4mpegpipe - | veltrane - dv.y4m"},
      {"pal_dv", "\x1f\x07\x00\xbf"s, "pal.dv", "-",
       "'pal.dv' is a PAL DV file, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel error -nostats -i "
       "pal.dv -vf crop=720:480:0:48 -f yuv4mpegpipe - | veltrane (the filter is made for the dot crawl of "
       "525-line NTSC video)"},
      {"png", "\x89PNG\r\n\x1a\n"s, "frame.png", "-",
       "'frame.png' is a PNG picture, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel error -nostats "
       "-i frame.png -pix_fmt yuv444p -f yuv4mpegpipe - | veltrane (a single picture comes out unchanged)"},
  };
  for (const Message& c : cases) {
    EXPECT_EQ(tool::foreign_input_message(format_of(c.bytes), c.input, c.output), c.message) << c.name;
  }
}

// The command keeps the user's options, and a container named as the output is ffmpeg's to write,
// with the source's sound; YUV4MPEG2 and unknown names stay the tool's.
TEST(ForeignFormats, CommandKeepsTheOptionsAndTheOutputsContainer) {
  // The length 16 is given because the size field holds zeros, at which the string would otherwise
  // end after 5 bytes. The string is gone after this statement while the format is still used
  // below, so the format must not point into it.
  const tool::ForeignFormat& avi =
      *tool::recognise_foreign_format(std::string("RIFF\x10\x00\x00\x00"
                                                  "AVI LIST",
                                                  16));
  // The second ffmpeg has the filtered video as input 0 and the source file as input 1, from which
  // it copies the sound. The question mark lets a source without sound pass, and the quotes keep
  // the shell from matching it against file names.
  EXPECT_EQ(tool::foreign_input_message(avi, "capture.avi", "clean.mkv", "--th2d 30 --max-change auto"),
            "'capture.avi' is an AVI file, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel error "
            "-nostats -i capture.avi -pix_fmt yuv422p -f yuv4mpegpipe - | veltrane --th2d 30 --max-change auto | "
            "ffmpeg -loglevel error -nostats -f yuv4mpegpipe -i - -i capture.avi -map 0:v -map '1:a?' -c:a copy "
            "clean.mkv");
  // The options stand before the dash and the output name, and no second ffmpeg follows.
  EXPECT_EQ(tool::foreign_input_message(avi, "capture.avi", "x.y4m", "--th3d 70"),
            "'capture.avi' is an AVI file, not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg -loglevel error "
            "-nostats -i capture.avi -pix_fmt yuv422p -f yuv4mpegpipe - | veltrane --th3d 70 - x.y4m");
  // The ending counts in either case, and a dot in a folder's name does no harm.
  for (const char* name : {"a.mkv", "b.MP4", "dir.d/c.mov", "d.avi"}) EXPECT_TRUE(tool::names_a_video_container(name));
  // Only the file's own ending counts: dir.mkv/out has none, though its folder looks like a
  // container.
  for (const char* name : {"a.y4m", "-", "out", "dir.mkv/out", "x.img"}) {
    EXPECT_FALSE(tool::names_a_video_container(name)) << name;
  }
}

}  // namespace
