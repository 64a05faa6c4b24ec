#include "tool/formats/raw_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tool/test_streams.h"
#include "tool/system/tool_error.h"

namespace {

// Little-endian signed values, rows of width pixels, into an image with a wider pitch and back.
TEST(RawFrames, DecodeSignedLittleEndianPixelsAndEncodeThemBack) {
  const tool::RawSize size{2, 2};
  const std::vector<uint8_t> frame = {
      0x00, 0x00, 0xff, 0x7f, 0x00, 0x80,  // y 0, cb 32767, cr -32768
      0xff, 0xff, 0x34, 0x12, 0x00, 0x10,  // y -1, cb 0x1234, cr 4096
      0x01, 0x00, 0x02, 0x00, 0x03, 0x00,  //
      0xfe, 0xff, 0xfd, 0xff, 0xfc, 0xff,  // -2, -3, -4
  };
  const int32_t pitch = 16;
  std::vector<PIXEL_YC> image(static_cast<size_t>(pitch * 2), PIXEL_YC{111, 111, 111});
  tool::raw_frame_to_yc(size, frame.data(), image.data(), pitch);
  EXPECT_EQ(image[0].y, 0);
  EXPECT_EQ(image[0].cb, 32767);
  EXPECT_EQ(image[0].cr, -32768);
  EXPECT_EQ(image[1].y, -1);
  EXPECT_EQ(image[1].cb, 0x1234);
  EXPECT_EQ(image[1].cr, 4096);
  EXPECT_EQ(image[2].y, 111);  // beyond the frame's width: untouched
  EXPECT_EQ(image[16].y, 1);
  EXPECT_EQ(image[17].cr, -4);

  std::vector<uint8_t> back;
  tool::yc_to_raw_frame(size, image.data(), pitch, back);
  EXPECT_EQ(back, frame);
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

}  // namespace
