#include "tool/formats/raw_io.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tool/test_streams.h"
#include "tool/system/tool_error.h"

namespace {

// Little-endian signed values y, cb, cr, rows of width pixels.
const std::vector<uint8_t> FRAME = {
    0x00, 0x00, 0xff, 0x7f, 0x00, 0x80,  // y 0, cb 32767, cr -32768
    0xff, 0xff, 0x34, 0x12, 0x00, 0x10,  // y -1, cb 0x1234, cr 4096
    0x01, 0x00, 0x02, 0x00, 0x03, 0x00,  //
    0xfe, 0xff, 0xfd, 0xff, 0xfc, 0xff,  // -2, -3, -4
};

// Into an image with a wider pitch, and the y alone into a plane with a wider pitch.
TEST(RawFrames, DecodeSignedLittleEndianPixels) {
  const tool::RawSize size{2, 2};
  const std::vector<uint8_t>& frame = FRAME;
  tool::MemoryInput in(std::string(frame.begin(), frame.end()));
  tool::ByteReader bytes(in);
  tool::RawSource source(bytes, size);
  tool::StreamFrame read;
  ASSERT_TRUE(source.read_frame(read));
  EXPECT_EQ(read.data, frame);

  const int32_t pitch = 16;
  std::vector<PIXEL_YC> image(static_cast<size_t>(pitch * 2), PIXEL_YC{111, 111, 111});
  source.to_yc(read, image.data(), pitch);
  EXPECT_EQ(image[0].y, 0);
  EXPECT_EQ(image[0].cb, 32767);
  EXPECT_EQ(image[0].cr, -32768);
  EXPECT_EQ(image[1].y, -1);
  EXPECT_EQ(image[1].cb, 0x1234);
  EXPECT_EQ(image[1].cr, 4096);
  EXPECT_EQ(image[2].y, 111);  // beyond the frame's width: untouched
  EXPECT_EQ(image[16].y, 1);
  EXPECT_EQ(image[17].cr, -4);

  std::vector<int16_t> luma(static_cast<size_t>(3 * 2), 111);
  source.to_luma(read, luma.data(), 3);
  EXPECT_EQ(luma, (std::vector<int16_t>{0, -1, 111, 1, -2, 111}));
}

// The input's bytes, with the y of each pixel whose y the filter changed; cb and cr as they came.
TEST(RawSink, WritesTheInputWithTheChangedYOnly) {
  const tool::RawSize size{2, 2};
  const std::vector<int16_t> before = {0, -1, 77, 1, -2, 77};
  const std::vector<int16_t> after = {0, 0x1234, 77, 1, -32768, 77};
  tool::RawSink sink(size);
  tool::MemoryOutput out;
  sink.write_header(out);
  EXPECT_EQ(sink.write_frame(tool::StreamFrame{"", FRAME}, tool::LumaPlanes{before.data(), after.data(), 2, 2, 3}, out),
            2);
  std::vector<uint8_t> expected = FRAME;
  expected[6] = 0x34;
  expected[7] = 0x12;
  expected[18] = 0x00;
  expected[19] = 0x80;
  EXPECT_EQ(out.bytes(), std::string(expected.begin(), expected.end()));
}

TEST(RawReader, ReadsWholeFramesAndEndsCleanly) {
  tool_test::TrickleInput in(std::string(3 * 48, 'x'));
  tool::ByteReader bytes(in);
  tool::RawReader reader(bytes, tool::RawSize{4, 2});
  std::vector<uint8_t> frame;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader.read_frame(frame));
  EXPECT_EQ(frame.size(), 48u);
  EXPECT_FALSE(reader.read_frame(frame));
  EXPECT_EQ(reader.frames_read(), 3);
}

TEST(RawReader, RefusesInputThatDoesNotDivideIntoFrames) {
  tool::MemoryInput in(std::string(48 + 5, 'x'));
  tool::ByteReader bytes(in);
  tool::RawReader reader(bytes, tool::RawSize{4, 2});
  std::vector<uint8_t> frame;
  ASSERT_TRUE(reader.read_frame(frame));
  try {
    reader.read_frame(frame);
    FAIL();
  } catch (const tool::InputError& error) {
    EXPECT_STREQ(error.what(), "raw input does not divide into 4x2 frames: frame 2 has 5 of 48 bytes");
  }
}

// Raw frames have no header and one layout: the editor's pixels of the size given.
TEST(RawSink, WritesNoHeaderAndOnlyItsOwnLayout) {
  tool::RawSink sink(tool::RawSize{4, 2});
  EXPECT_EQ(sink.layout().kind, tool::FrameKind::editor_pixels);
  EXPECT_EQ(sink.layout().frame_bytes, 4 * 2 * 6);
  tool::MemoryOutput out;
  sink.write_header(out);
  EXPECT_EQ(out.bytes(), "");
  EXPECT_THROW(sink.write_stream_header(out, tool::editor_pixel_layout(8, 2)), std::logic_error);
  EXPECT_THROW(
      sink.write_stream_header(out, tool::planar_frame_layout(4, 2, {16, 0, 0, false}, tool::SampleRange::video)),
      std::logic_error);
}

}  // namespace
