/*
 * Checks how YUV4MPEG2 streams are parsed, read and written. Header lines are parsed on their own
 * first, as accepted layouts and as refusals with their messages; whole streams then go through a
 * byte source, a ByteReader and a Y4mReader, which gives the header and then one frame a call
 * until the end or an InputError. Random damage tests that same path for unexpected outcomes. The
 * writer, the header token helpers and the sink come last, with written bytes compared literally
 * or read back.
 */
#include "tool/formats/y4m_stream.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/tool/test_streams.h"
#include "tool/system/tool_error.h"

namespace {

using tool::InputError;
using tool::parse_stream_header;

// One accepted header line and the layout it must give. The name becomes part of the test's name,
// so it may hold only letters, digits and underscores.
struct GoodHeader {
  const char* name;
  std::string line;
  int32_t width;
  int32_t height;
  // The colour tag without its leading C; a line that has no C tag must give 420jpeg.
  std::string colour;
  int32_t depth;
  // Bytes of all planes of one frame, without the marker. Depths above 8 bits take two bytes a
  // sample, so 6x4 at 4:2:0 and 10 bits is 2 * (24 + 2 * 6) = 72.
  int64_t frame_bytes;
  tool::SampleRange range = tool::SampleRange::video;
};
void PrintTo(const GoodHeader& c, std::ostream* os) { *os << c.name; }

class GoodHeaders : public ::testing::TestWithParam<GoodHeader> {};

TEST_P(GoodHeaders, GiveTheFrameLayout) {
  const GoodHeader& c = GetParam();
  const tool::StreamHeader header = parse_stream_header(c.line);
  // The line must be kept byte for byte, since it holds tags that the layout does not, such as the
  // frame rate and comments.
  EXPECT_EQ(header.line, c.line);
  EXPECT_EQ(header.layout.width, c.width);
  EXPECT_EQ(header.layout.height, c.height);
  EXPECT_EQ(header.colour->tag, c.colour);
  EXPECT_EQ(header.layout.bit_depth, c.depth);
  EXPECT_EQ(header.layout.frame_bytes, c.frame_bytes);
  EXPECT_EQ(header.layout.range, c.range);
}

// Pads a valid header with whole comment tags until it has at least the given length. Each tag
// adds 17 bytes, so the result can be up to 16 bytes longer than asked. The repeated tag also
// shows that unknown X tags may occur more than once, unlike XCOLORRANGE.
std::string long_extensions(size_t length) {
  std::string line = "YUV4MPEG2 W16 H8 F25:1 C420jpeg";
  while (line.size() < length) line += " XCOMMENT=padding";
  return line;
}

// The range changes only on an exact XCOLORRANGE=FULL: FULLX and a tag without the equals sign
// both leave it at video. Unknown tags and runs of spaces are passed over, while a known tag with
// a bad value is refused in the cases further down.
INSTANTIATE_TEST_SUITE_P(
    Headers, GoodHeaders,
    ::testing::Values(
        GoodHeader{"ffmpeg", "YUV4MPEG2 W720 H480 F30000:1001 It A10:11 C420mpeg2 XYSCSS=420MPEG2 XCOLORRANGE=LIMITED",
                   720, 480, "420mpeg2", 8, 518400},
        GoodHeader{"no_colour_tag", "YUV4MPEG2 W352 H240", 352, 240, "420jpeg", 8, 126720},
        GoodHeader{"paldv", "YUV4MPEG2 W352 H240 C420paldv", 352, 240, "420paldv", 8, 126720},
        GoodHeader{"plain_420", "YUV4MPEG2 W352 H240 C420", 352, 240, "420", 8, 126720},
        // Odd sizes round the chroma planes up: 3x2 and 3x3.
        GoodHeader{"odd_420", "YUV4MPEG2 W5 H3 C420jpeg", 5, 3, "420jpeg", 8, 15 + 2 * 6},
        GoodHeader{"odd_422", "YUV4MPEG2 W5 H3 C422", 5, 3, "422", 8, 15 + 2 * 9},
        // DV's 4:1:1 as ffmpeg writes it; a width that 4 does not divide keeps its last chroma column.
        GoodHeader{"ntsc_dv", "YUV4MPEG2 W720 H480 F30000:1001 Ib A8:9 C411 XYSCSS=411", 720, 480, "411", 8,
                   720 * 480 + 2 * 180 * 480},
        GoodHeader{"odd_411", "YUV4MPEG2 W5 H3 C411", 5, 3, "411", 8, 15 + 2 * 2 * 3},
        GoodHeader{"full_range", "YUV4MPEG2 W8 H2 C444p10 XCOLORRANGE=FULL", 8, 2, "444p10", 10, 2 * 8 * 2 * 3,
                   tool::SampleRange::full},
        GoodHeader{"limited_range", "YUV4MPEG2 W8 H2 C420jpeg XCOLORRANGE=LIMITED", 8, 2, "420jpeg", 8, 24},
        GoodHeader{"unknown_range", "YUV4MPEG2 W8 H2 XCOLORRANGE=FULLX XCOLORRANGEFULL", 8, 2, "420jpeg", 8, 24},
        GoodHeader{"444_16", "YUV4MPEG2 W4 H2 C444p16", 4, 2, "444p16", 16, 4 * 2 * 2 * 3},
        GoodHeader{"mono_12", "YUV4MPEG2 W7 H3 Cmono12", 7, 3, "mono12", 12, 7 * 3 * 2},
        GoodHeader{"mono", "YUV4MPEG2 W7 H3 Cmono Ip A0:0 F0:0", 7, 3, "mono", 8, 21},
        GoodHeader{"10_bit", "YUV4MPEG2 W6 H4 C420p10 XYSCSS=420P10", 6, 4, "420p10", 10, 2 * (24 + 2 * 6)},
        GoodHeader{"largest", "YUV4MPEG2 W720 H480 C444p16", 720, 480, "444p16", 16, 720 * 480 * 6},
        GoodHeader{"smallest", "YUV4MPEG2 W1 H1 C420jpeg", 1, 1, "420jpeg", 8, 3},
        GoodHeader{"unknown_tags_and_spaces", "YUV4MPEG2  W8  H8 Zfuture Xanything=1", 8, 8, "420jpeg", 8, 96},
        GoodHeader{"mixed_interlacing", "YUV4MPEG2 W8 H8 Im", 8, 8, "420jpeg", 8, 96},
        GoodHeader{"unknown_interlacing", "YUV4MPEG2 W8 H8 I?", 8, 8, "420jpeg", 8, 96},
        GoodHeader{"two_kib", long_extensions(2048), 16, 8, "420jpeg", 8, 192}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadHeader {
  const char* name;
  std::string line;
  std::string message;  // a part of the message that names the problem
};
void PrintTo(const BadHeader& c, std::ostream* os) { *os << c.name; }

class BadHeaders : public ::testing::TestWithParam<BadHeader> {};

TEST_P(BadHeaders, AreRefusedWithAMessage) {
  const BadHeader& c = GetParam();
  try {
    // FAIL records the failure and returns, so a line that is accepted by mistake does not reach
    // the checks in the handler. An exception of another type is not caught here and fails the
    // test as well.
    parse_stream_header(c.line);
    FAIL() << "accepted: " << c.line;
  } catch (const InputError& error) {
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    // The status travels with the exception, so each refusal must carry the one for bad input as
    // well as its text.
    EXPECT_EQ(error.status(), tool::EXIT_BAD_INPUT);
  }
}

// The huge width is 2^32 + 1, which would turn into 1 if it were cut to 32 bits before the size
// check; the message must show the number in full. The overflow case is too large even for 64 bits
// and gets a message of its own. The sizes 721x480 and 720x481 each pass one limit by a single
// step, next to the accepted 720x480.
INSTANTIATE_TEST_SUITE_P(
    Headers, BadHeaders,
    ::testing::Values(
        BadHeader{"old_signature", "YUV4MPEG W8 H8", "not a YUV4MPEG2 stream"},
        BadHeader{"signature_run_on", "YUV4MPEG2W8 H8", "not a YUV4MPEG2 stream"},
        BadHeader{"no_width", "YUV4MPEG2 H8", "no width (W)"}, BadHeader{"no_height", "YUV4MPEG2 W8", "no height (H)"},
        BadHeader{"zero_width", "YUV4MPEG2 W0 H8", "width \"W0\" is zero"},
        BadHeader{"zero_height", "YUV4MPEG2 W8 H0", "height \"H0\" is zero"},
        BadHeader{"negative", "YUV4MPEG2 W-8 H8", "\"W-8\" is not a positive whole number"},
        BadHeader{"empty_width", "YUV4MPEG2 W H8", "\"W\" is not a positive whole number"},
        BadHeader{"trailing_letters", "YUV4MPEG2 W8 H8px", "\"H8px\" is not a positive whole number"},
        BadHeader{"overflow", "YUV4MPEG2 W99999999999999999999999 H8", "is out of range"},
        BadHeader{"huge", "YUV4MPEG2 W4294967297 H8", "input is 4294967297x8"},
        BadHeader{"hd", "YUV4MPEG2 W1920 H1080 C420jpeg",
                  "input is 1920x1080: the filter handles frames up to 720x480"},
        BadHeader{"one_column_too_wide", "YUV4MPEG2 W721 H480", "input is 721x480"},
        BadHeader{"one_row_too_tall", "YUV4MPEG2 W720 H481", "input is 720x481"},
        BadHeader{"colour_with_suffix", "YUV4MPEG2 W8 H8 C420xyz", "colour space \"C420xyz\" is not supported"},
        BadHeader{"colour_411_10_bit", "YUV4MPEG2 W8 H8 C411p10", "\"C411p10\" is not supported (supported: 420jpeg"},
        BadHeader{"colour_alpha", "YUV4MPEG2 W8 H8 C444alpha", "\"C444alpha\" is not supported"},
        BadHeader{"colour_14_bit", "YUV4MPEG2 W8 H8 C420p14", "\"C420p14\" is not supported"},
        BadHeader{"colour_empty", "YUV4MPEG2 W8 H8 C", "\"C\" is not supported"},
        BadHeader{"rate_without_den", "YUV4MPEG2 W8 H8 F25", "frame rate \"F25\" is malformed"},
        BadHeader{"rate_empty_den", "YUV4MPEG2 W8 H8 F25:", "frame rate \"F25:\" is malformed"},
        BadHeader{"aspect", "YUV4MPEG2 W8 H8 A1", "pixel aspect \"A1\" is malformed"},
        BadHeader{"interlacing", "YUV4MPEG2 W8 H8 Ix", "interlacing \"Ix\" is unknown"},
        BadHeader{"interlacing_long", "YUV4MPEG2 W8 H8 Ipp", "interlacing \"Ipp\" is unknown"},
        BadHeader{"width_twice", "YUV4MPEG2 W8 W16 H8", "gives W twice"},
        BadHeader{"colour_twice", "YUV4MPEG2 W8 H8 C420jpeg C444", "gives C twice"},
        BadHeader{"range_twice", "YUV4MPEG2 W8 H8 XCOLORRANGE=FULL XCOLORRANGE=LIMITED", "gives XCOLORRANGE twice"}),
    [](const auto& info) { return std::string(info.param.name); });

// The complete message for the cases users meet most, as they read it: a size, with the way through,
// and the colour spaces to convert to.
TEST(HeaderMessages, NameTheSizeAndTheSupportedColourSpaces) {
  // These compare the whole text, where the table above looks for a part of it. Fitting 1920x1080
  // into a width of 720 gives 1080 * 720 / 1920 = 405 rows, and the suggested height is the even
  // 406.
  try {
    parse_stream_header("YUV4MPEG2 W1920 H1080");
    FAIL();
  } catch (const InputError& error) {
    EXPECT_STREQ(error.what(),
                 "input is 1920x1080: the filter handles frames up to 720x480 (scale it first: ffmpeg -vf "
                 "scale=720:406)");
  }
  // A frame only six rows too tall is to be cropped, not scaled. Half of the excess is 3, but the
  // expected offset is 4: an even offset leaves the rows of an interlaced picture in the same
  // field order.
  try {
    parse_stream_header("YUV4MPEG2 W720 H486 It");
    FAIL();
  } catch (const InputError& error) {
    EXPECT_STREQ(error.what(),
                 "input is 720x486: the filter handles frames up to 720x480 (crop it first: ffmpeg -vf "
                 "crop=720:480:0:4)");
  }
  try {
    parse_stream_header("YUV4MPEG2 W8 H8 C410");
    FAIL();
  } catch (const InputError& error) {
    EXPECT_STREQ(error.what(),
                 "colour space \"C410\" is not supported (supported: 420jpeg, 420mpeg2, 420paldv, 420, 411, 422, "
                 "444, mono, 420p10, 422p10, 444p10, mono10, 420p12, 422p12, 444p12, mono12, 420p16, 422p16, 444p16, "
                 "mono16)");
  }
}

// Reading whole streams, with a reader that gets a few bytes at a time as from a pipe.
class Y4mStream : public ::testing::Test {
 protected:
  // Has no line end, so tests that build a stream add it themselves. The size gives 32 luma bytes
  // and two chroma planes of 8.
  static constexpr const char* HEADER = "YUV4MPEG2 W8 H4 F25:1 C420jpeg";  // 48 bytes a frame

  // The bytes count up from first, so a frame read from a wrong offset does not compare equal to
  // the one expected.
  static std::vector<uint8_t> frame(uint8_t first) {
    std::vector<uint8_t> data(48);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(first + i);
    return data;
  }

  // Reads the stream; returns the frames read before the end or the problem, and the message.
  static std::vector<tool::StreamFrame> read_all(const std::string& bytes, std::string* problem = nullptr) {
    tool_test::TrickleInput in(bytes);
    tool::ByteReader reader(in);
    std::vector<tool::StreamFrame> frames;
    // The reader is made inside the try as well, so that a problem in the header is reported in
    // the same way as one in a frame.
    try {
      tool::Y4mReader y4m(reader);
      tool::StreamFrame f;
      while (y4m.read_frame(f)) frames.push_back(f);
    } catch (const InputError& error) {
      // A test that passes no place for the message expects a good stream, so the error goes on
      // and fails that test.
      if (problem == nullptr) throw;
      *problem = error.what();
    }
    return frames;
  }
};

TEST_F(Y4mStream, ReadsFramesAndTheirMarkerParameters) {
  // Only the middle marker has parameters. The reading loop fills the same StreamFrame each time,
  // so the third frame also shows that the parameters of the second do not stay behind.
  const std::string bytes = std::string(HEADER) + "\n" + tool_test::frame_bytes(frame(1)) +
                            tool_test::frame_bytes(frame(2), " Ib XNOTE=1") + tool_test::frame_bytes(frame(3));
  const std::vector<tool::StreamFrame> frames = read_all(bytes);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].data, frame(1));
  // The parameters keep their leading space, which lets a writer put them straight after FRAME.
  EXPECT_EQ(frames[1].marker_params, " Ib XNOTE=1");
  EXPECT_EQ(frames[1].data, frame(2));
  EXPECT_EQ(frames[2].marker_params, "");
  EXPECT_EQ(frames[2].data, frame(3));
}

// No frames is a normal end once the header line is complete, while an input of zero bytes is an
// error.
TEST_F(Y4mStream, HeaderAloneIsAClipWithoutFrames) { EXPECT_TRUE(read_all(std::string(HEADER) + "\n").empty()); }

TEST_F(Y4mStream, AcceptsLongMarkerParameters) {
  // 3002 bytes, well below the limit of 65536 for a marker and far more than the trickling input
  // hands over at once.
  const std::string params = " X" + std::string(3000, 'p');
  const std::vector<tool::StreamFrame> frames =
      read_all(std::string(HEADER) + "\n" + tool_test::frame_bytes(frame(0), params));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].marker_params, params);
}

// Either a whole stream (whole_stream) or what follows the header and two good frames of 48 bytes.
struct BrokenStream {
  const char* name;
  // When not empty, this is the complete input and after_frames is ignored.
  std::string whole_stream;
  std::string after_frames;
  std::string message;
};
void PrintTo(const BrokenStream& c, std::ostream* os) { *os << c.name; }

class BrokenStreams : public ::testing::TestWithParam<BrokenStream> {};

// Every frame before the problem is read whole; the problem is named with its place.
TEST_P(BrokenStreams, KeepEarlierFramesAndNameTheProblem) {
  const BrokenStream& c = GetParam();
  // The two good frames are filled with 7 and 9, so they can be told apart, and any problem in
  // what follows belongs to frame 3.
  const std::string bytes = !c.whole_stream.empty()
                                ? c.whole_stream
                                : "YUV4MPEG2 W8 H4 F25:1 C420jpeg\n" +
                                      tool_test::frame_bytes(std::vector<uint8_t>(48, 7)) +
                                      tool_test::frame_bytes(std::vector<uint8_t>(48, 9)) + c.after_frames;
  tool_test::TrickleInput in(bytes);
  tool::ByteReader reader(in);
  std::vector<tool::StreamFrame> frames;
  try {
    tool::Y4mReader y4m(reader);
    tool::StreamFrame f;
    while (y4m.read_frame(f)) frames.push_back(f);
    // Reached only if the stream ends normally, which none of these inputs may do.
    FAIL() << "no problem found";
  } catch (const InputError& error) {
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
  }
  // Inputs given whole break in the header or at the first marker, so there are no earlier frames
  // to check.
  if (c.whole_stream.empty()) {
    // Must stop the test on a wrong count, because the next line indexes the second frame.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].data, std::vector<uint8_t>(48, 9));
  }
}

// Input that ends early counts as cut only while it still matches what is expected: "FRA" and
// "YUV4M" are cut, but five zero bytes are a wrong marker and "GIF89a" is another format. Frames
// are numbered from 1, and the place is given as after the last whole frame. The AVI bytes need an
// explicit length, since a plain literal would end at the zero in the size field; the 0x0a before
// it is the line end inside the first bytes.
INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenStreams,
    ::testing::Values(
        BrokenStream{"truncated_last_frame", "", "FRAME\n" + std::string(10, 'x'),
                     "frame 3 is truncated: 10 of 48 bytes"},
        BrokenStream{"marker_without_data", "", "FRAME\n", "frame 3 is truncated: 0 of 48 bytes"},
        BrokenStream{"trailing_garbage", "", "garbage\n", "after frame 2: expected a FRAME marker, found \"garbage\""},
        BrokenStream{"trailing_binary", "", std::string(5, '\0'),
                     "after frame 2: expected a FRAME marker, found \"\\x00"},
        BrokenStream{"trailing_line_end", "", "\n", "after frame 2: expected a FRAME marker, found \"\""},
        BrokenStream{"corrupt_marker", "", "FRAMX\n" + std::string(48, 'x'),
                     "expected a FRAME marker, found \"FRAMX\""},
        BrokenStream{"marker_run_on", "", "FRAMES\n" + std::string(48, 'x'), "found \"FRAMES\""},
        BrokenStream{"cut_inside_marker", "", "FRA", "after frame 2: input ends inside a FRAME marker"},
        BrokenStream{"marker_without_line_end", "", "FRAME Ip", "input ends inside a FRAME marker"},
        BrokenStream{"marker_too_long", "", "FRAME " + std::string(70000, 'p'),
                     "FRAME marker is longer than 65536 bytes"},
        BrokenStream{"no_marker_at_all", "YUV4MPEG2 W8 H4\n" + std::string(48, 'x'), "",
                     "after the stream header: expected a FRAME marker"},
        BrokenStream{"header_cut", "YUV4MPEG2 W8 H4", "", "input ends inside the stream header"},
        BrokenStream{"signature_cut", "YUV4M", "", "input ends inside the stream header"},
        BrokenStream{"not_y4m", "GIF89a\x10\x00", "", "input is not a YUV4MPEG2 stream: it starts with \"GIF89a\\x10"},
        // A file of another format is named, also where its first bytes hold a line end.
        BrokenStream{"png", "\x89PNG\r\n\x1a\n", "", "input is a PNG picture, not a YUV4MPEG2 stream: let ffmpeg"},
        BrokenStream{"avi", std::string("RIFF\x24\x0a\x01\x00", 8) + "AVI LIST", "", "input is an AVI file, not a"},
        BrokenStream{"header_too_long", "YUV4MPEG2 W8 H4 X" + std::string(70000, 'x'), "",
                     "stream header is longer than 65536 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing at all gets its own message, not the one for a header that was cut.
TEST_F(Y4mStream, EmptyInputHasNoHeader) {
  std::string problem;
  read_all("", &problem);
  EXPECT_EQ(problem, "input is empty: no YUV4MPEG2 stream header");
}

// Streams damaged at random (bytes changed, inserted, cut off) are read to their end or refused with an
// InputError; nothing else may happen (the sanitizer build also watches the memory).
TEST(DamagedStreams, AreReadOrRefusedNeverMisread) {
  const std::string header = "YUV4MPEG2 W12 H6 F25:1 It A1:1 C420p10 XYSCSS=420P10";
  // 12x6 at 4:2:0 has chroma planes of 6x3, and 10-bit samples take two bytes: 2 * (72 + 36) =
  // 216.
  const size_t frame_bytes = 2 * (12 * 6 + 2 * 6 * 3);
  std::string clean = header + "\n";
  for (int i = 0; i < 3; ++i) clean += "FRAME\n" + std::string(frame_bytes, static_cast<char>('a' + i));
  // The fixed seed gives the same damage on every run, so a failing attempt can be repeated.
  std::mt19937 random(2024);
  // Mostly characters that occur in headers and markers, so that many edits give almost valid text
  // and get past the first checks. The zero byte and 0xff stand for binary data.
  const char alphabet[] = "YUV4MPEG2 WHFACIXFRAME0123456789:-\n\x00\xff";
  for (int attempt = 0; attempt < 3000; ++attempt) {
    std::string bytes = clean;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // Needs a string that is not empty, as the size is the divisor. The position is always that
      // of an existing byte, so cutting there removes at least one byte.
      const size_t at = random() % bytes.size();
      // Subtracting one leaves out the literal's own terminator but keeps the zero byte written in
      // it.
      const char ch = alphabet[random() % (sizeof alphabet - 1)];
      switch (random() % 3) {
        case 0:
          bytes[at] = ch;
          break;
        case 1:
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), ch);
          break;
        default:
          bytes.resize(at);
          break;
      }
      // Cutting at position 0 leaves nothing, and the next edit would then take a remainder by
      // zero. The empty input is still read below.
      if (bytes.empty()) break;
    }
    tool::MemoryInput in(bytes);
    tool::ByteReader reader(in);
    try {
      tool::Y4mReader y4m(reader);
      // Taken from the damaged header, not from frame_bytes: an edit can change the width or the
      // colour tag and still leave a valid header with another frame size.
      const int64_t expected_size = y4m.header().layout.frame_bytes;
      tool::StreamFrame frame;
      while (y4m.read_frame(frame)) ASSERT_EQ(static_cast<int64_t>(frame.data.size()), expected_size);
    } catch (const InputError&) {
    }
  }
}

// Writing: the header and the markers as given, and what the reader reads back.

TEST(Y4mWriter, RepeatsTheHeaderAndMarkersAsGiven) {
  tool::MemoryOutput out;
  tool::Y4mWriter writer(out);
  // The line is passed without a line end, which the writer adds, as it adds FRAME before each
  // frame's parameters.
  writer.write_header("YUV4MPEG2 W2 H2 F25:1 Ib A1:1 Cmono XCOLORRANGE=FULL");
  writer.write_frame("", {1, 2, 3, 4});
  writer.write_frame(" It", {5, 6, 7, 8});
  // The literal is split before FRAME on purpose: in "\x04FRAME" the F would be read as another
  // hex digit of the escape.
  EXPECT_EQ(out.bytes(), std::string("YUV4MPEG2 W2 H2 F25:1 Ib A1:1 Cmono XCOLORRANGE=FULL\n"
                                     "FRAME\n\x01\x02\x03\x04"
                                     "FRAME It\n\x05\x06\x07\x08"));
}

TEST(Y4mWriter, WritesWhatTheReaderReads) {
  tool::MemoryOutput out;
  tool::Y4mWriter writer(out);
  const std::string header = "YUV4MPEG2 W3 H1 C444p10 XYSCSS=444P10";
  writer.write_header(header);
  // 3 samples * 3 planes * 2 bytes = 18 bytes. The value 10 among them is a line end, so the frame
  // must be read by its length and not up to the next line end.
  const std::vector<uint8_t> data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  writer.write_frame(" XA=1", data);
  const tool_test::ParsedStream parsed = tool_test::parse_stream(out.bytes());
  EXPECT_EQ(parsed.header, header);
  ASSERT_EQ(parsed.frames.size(), 1u);
  EXPECT_EQ(parsed.frames[0].marker_params, " XA=1");
  EXPECT_EQ(parsed.frames[0].data, data);
}

// The one walk over a header's tags: split at runs of spaces, each a view into the line, so that a
// tag can be rewritten and every other byte of the line kept.
TEST(HeaderTokens, SplitAtRunsOfSpacesAndRewriteTheWidthAlone) {
  const std::string line = "YUV4MPEG2  H3   W7 C420p10 XNOTE=W9 ";
  const std::vector<std::string_view> tokens = tool::header_tokens(line);
  EXPECT_EQ(tokens, (std::vector<std::string_view>{"H3", "W7", "C420p10", "XNOTE=W9"}));
  // Comparing addresses proves that the token is a view and not a copy: the signature's 9 bytes,
  // two spaces, H3 and three spaces put W7 at offset 16. The line must therefore outlive its
  // tokens.
  EXPECT_EQ(tokens[1].data(), line.data() + 16);
  EXPECT_TRUE(tool::header_tokens("YUV4MPEG2").empty());
  // Only the W tag changes, although XNOTE=W9 also holds a W and a digit; the runs of spaces and
  // the trailing space stay, and the line grows by one byte.
  EXPECT_EQ(tool::header_line_with_width(line, 16), "YUV4MPEG2  H3   W16 C420p10 XNOTE=W9 ");
  // The new width may pass the 720 that the parser accepts as input, as two full frames side by
  // side need.
  EXPECT_EQ(tool::header_line_with_width("YUV4MPEG2 W720", 1440), "YUV4MPEG2 W1440");
}

// The plain sink writes streams of its own frames, or of frames as wide as shown side by side; a
// layout its header cannot describe is a fault of the caller.
TEST(Y4mSink, WritesTheHeaderOfFramesItsHeaderDescribes) {
  const tool::StreamHeader header = parse_stream_header("YUV4MPEG2 W5 H3 F25:1 C422p10 XCOLORRANGE=FULL");
  tool::Y4mSink sink(header);
  EXPECT_EQ(sink.layout().frame_bytes, header.layout.frame_bytes);
  tool::MemoryOutput out;
  sink.write_header(out);
  // Width is the one property that may differ from the sink's own header: 12 replaces 5 in the
  // second line, and the other tags are repeated.
  sink.write_stream_header(out, tool::make_frame_layout(12, 3, *header.colour, tool::SampleRange::full));
  EXPECT_EQ(out.bytes(),
            "YUV4MPEG2 W5 H3 F25:1 C422p10 XCOLORRANGE=FULL\n"
            "YUV4MPEG2 W12 H3 F25:1 C422p10 XCOLORRANGE=FULL\n");
  // Also 10 bits, so it differs from the header's 422p10 only in its chroma layout.
  const tool::ColourSpace& other = *tool::find_colour_space("420p10");
  // Each layout departs from the header in one respect while the width stays 5: the height, the
  // range, the colour space, and last the kind of frame. One that was accepted would put a header
  // before frames of another size or meaning.
  for (const tool::FrameLayout& unwritable :
       {tool::make_frame_layout(5, 4, *header.colour, tool::SampleRange::full),
        tool::make_frame_layout(5, 3, *header.colour, tool::SampleRange::video),
        tool::make_frame_layout(5, 3, other, tool::SampleRange::full), tool::editor_pixel_layout(5, 3)}) {
    EXPECT_THROW(sink.write_stream_header(out, unwritable), std::logic_error);
  }
}

}  // namespace
