// What the plug-in is shown of a frame: every pixel's y, and the chroma of the block it lies in.
#include "tool/formats/yc_frame.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tool/formats/y4m_format.h"

namespace {

struct Subsampling {
  const char* tag;
  int32_t block_width;  // luma pixels per chroma sample across and down, as the format defines them
  int32_t block_height;
};
void PrintTo(const Subsampling& c, std::ostream* os) { *os << c.tag; }

class ChromaBlocks : public ::testing::TestWithParam<Subsampling> {};

// A width of 7 leaves the last block short in every subsampled layout (4:1:1: 4 + 3 pixels).
TEST_P(ChromaBlocks, GiveEveryPixelItsBlocksSample) {
  const Subsampling& c = GetParam();
  const tool::FrameLayout layout = tool::make_frame_layout(7, 3, *tool::find_colour_space(c.tag));
  const int32_t chroma_width = (7 + c.block_width - 1) / c.block_width;
  const int32_t chroma_height = (3 + c.block_height - 1) / c.block_height;
  ASSERT_EQ(layout.chroma_plane_bytes, chroma_width * chroma_height);

  // Luma 16 + index; each chroma sample its own value, Cr mirrored around the middle.
  std::vector<uint8_t> frame(static_cast<size_t>(layout.frame_bytes));
  for (int32_t i = 0; i < 21; ++i) frame[static_cast<size_t>(i)] = static_cast<uint8_t>(16 + i);
  for (int32_t i = 0; i < chroma_width * chroma_height; ++i) {
    frame[static_cast<size_t>(21 + i)] = static_cast<uint8_t>(20 + 10 * i);
    frame[static_cast<size_t>(21 + chroma_width * chroma_height + i)] = static_cast<uint8_t>(236 - 10 * i);
  }
  const tool::SampleTables tables(8, tool::SampleRange::video);
  const int32_t pitch = 16;
  std::vector<PIXEL_YC> image(pitch * 3);
  tool::frame_to_yc(layout, tables, frame.data(), image.data(), pitch);

  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t col = 0; col < 7; ++col) {
      const PIXEL_YC& p = image[static_cast<size_t>(r * pitch + col)];
      const int32_t block = (r / c.block_height) * chroma_width + col / c.block_width;
      EXPECT_EQ(p.y, tables.luma(static_cast<uint32_t>(16 + r * 7 + col))) << "row " << r << ", column " << col;
      EXPECT_EQ(p.cb, tables.chroma(static_cast<uint32_t>(20 + 10 * block))) << "row " << r << ", column " << col;
      EXPECT_EQ(p.cr, tables.chroma(static_cast<uint32_t>(236 - 10 * block))) << "row " << r << ", column " << col;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChromaBlocks,
                         ::testing::Values(Subsampling{"411", 4, 1}, Subsampling{"420jpeg", 2, 2},
                                           Subsampling{"422", 2, 1}, Subsampling{"444", 1, 1}),
                         [](const auto& info) { return std::string(info.param.tag); });

// The luma plane holds the very y values of the host's image, rows pitch elements apart, at a depth
// of two bytes a sample and in full range too.
TEST(LumaPlane, HoldsTheYOfTheImage) {
  const tool::StreamHeader header = tool::parse_stream_header("YUV4MPEG2 W3 H2 C422p10 XCOLORRANGE=FULL");
  const tool::FrameLayout& layout = header.layout;
  std::vector<uint8_t> frame(static_cast<size_t>(layout.frame_bytes));
  for (size_t i = 0; i < 6; ++i) {
    const uint32_t sample = 170 * static_cast<uint32_t>(i) + 3;
    frame[2 * i] = static_cast<uint8_t>(sample & 0xff);
    frame[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
  }
  const tool::SampleTables tables(10, header.layout.range);
  std::vector<PIXEL_YC> image(5 * 2);
  tool::frame_to_yc(layout, tables, frame.data(), image.data(), 5);
  std::vector<int16_t> luma(4 * 2, 99);
  tool::frame_to_luma(layout, tables, frame.data(), luma.data(), 4);
  for (int32_t r = 0; r < 2; ++r) {
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(luma[r * 4 + c], image[r * 5 + c].y) << "row " << r << ", column " << c;
    EXPECT_EQ(luma[r * 4 + 3], 99) << "row " << r << ": beyond the frame's width";
  }
}

}  // namespace
