// The frame layout from the facts a source knows: a decoder's planar pixel format (depth, chroma
// subsampling, range), a YUV4MPEG2 header, or the editor's pixels. The expected sizes are worked out
// here from the formats' definitions, not from the code's arithmetic.
#include "tool/formats/frame_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "tool/formats/y4m_format.h"

namespace {

using tool::FrameKind;
using tool::FrameLayout;
using tool::PlanarSampling;
using tool::SampleRange;

// Planar pixel formats as decoders name them, with the luma pixels per chroma sample across and
// down (0 for mono).
struct PixelFormat {
  const char* name;
  int32_t bits;
  int32_t across;
  int32_t down;
  SampleRange range;
};
void PrintTo(const PixelFormat& c, std::ostream* os) { *os << c.name; }

int32_t log2_of(int32_t blocks) { return blocks == 4 ? 2 : blocks == 2 ? 1 : 0; }

class PlanarFormats : public ::testing::TestWithParam<PixelFormat> {};

// 37x23 and 1x1: every subsampled plane rounds up, so the last column and row keep a chroma sample.
TEST_P(PlanarFormats, GiveThePlanesTheFormatDefines) {
  const PixelFormat& c = GetParam();
  const bool mono = c.across == 0;
  const PlanarSampling sampling{c.bits, log2_of(c.across), log2_of(c.down), !mono};
  const int32_t sample_bytes = c.bits > 8 ? 2 : 1;
  for (const auto& [width, height] : {std::pair<int32_t, int32_t>{37, 23}, {1, 1}, {720, 480}}) {
    const FrameLayout layout = tool::planar_frame_layout(width, height, sampling, c.range);
    const int32_t chroma_width = mono ? 0 : (width + c.across - 1) / c.across;
    const int32_t chroma_height = mono ? 0 : (height + c.down - 1) / c.down;
    EXPECT_EQ(layout.kind, FrameKind::planar);
    EXPECT_EQ(layout.width, width);
    EXPECT_EQ(layout.height, height);
    EXPECT_EQ(layout.bit_depth, c.bits);
    EXPECT_EQ(layout.has_chroma, !mono);
    EXPECT_EQ(layout.range, c.range);
    EXPECT_EQ(layout.bytes_per_sample, sample_bytes);
    EXPECT_EQ(layout.chroma_width, chroma_width);
    EXPECT_EQ(layout.chroma_height, chroma_height);
    EXPECT_EQ(layout.luma_bytes, int64_t{width} * height * sample_bytes);
    EXPECT_EQ(layout.chroma_plane_bytes, int64_t{chroma_width} * chroma_height * sample_bytes);
    EXPECT_EQ(layout.frame_bytes, (int64_t{width} * height + 2 * int64_t{chroma_width} * chroma_height) * sample_bytes);
    EXPECT_EQ(layout.lowest_luma, 0);
    EXPECT_EQ(layout.highest_luma, (1 << c.bits) - 1);
    EXPECT_EQ(layout.steps_per_level, 1 << (c.bits - 8));
  }
}

INSTANTIATE_TEST_SUITE_P(Decoders, PlanarFormats,
                         ::testing::Values(PixelFormat{"yuv420p", 8, 2, 2, SampleRange::video},
                                           PixelFormat{"yuvj420p", 8, 2, 2, SampleRange::full},
                                           PixelFormat{"yuv411p", 8, 4, 1, SampleRange::video},
                                           PixelFormat{"yuv422p", 8, 2, 1, SampleRange::video},
                                           PixelFormat{"yuvj444p", 8, 1, 1, SampleRange::full},
                                           PixelFormat{"gray", 8, 0, 0, SampleRange::full},
                                           PixelFormat{"yuv420p10le", 10, 2, 2, SampleRange::video},
                                           PixelFormat{"yuv422p10le", 10, 2, 1, SampleRange::full},
                                           PixelFormat{"yuv444p12le", 12, 1, 1, SampleRange::video},
                                           PixelFormat{"gray12le", 12, 0, 0, SampleRange::video},
                                           PixelFormat{"yuv420p16le", 16, 2, 2, SampleRange::full},
                                           PixelFormat{"gray16le", 16, 0, 0, SampleRange::video},
                                           // Depths YUV4MPEG2 has no tag for are planar frames all the same.
                                           PixelFormat{"yuv420p9le", 9, 2, 2, SampleRange::video},
                                           PixelFormat{"yuv422p14le", 14, 2, 1, SampleRange::video}),
                         [](const auto& info) { return std::string(info.param.name); });

// A YUV4MPEG2 header gives the very layout its facts give.
TEST(PlanarFormats, AreWhatTheHeaderOfTheSameFactsDescribes) {
  struct Case {
    const char* header;
    PlanarSampling sampling;
    SampleRange range;
  };
  const Case cases[] = {
      {"YUV4MPEG2 W37 H23", {8, 1, 1, true}, SampleRange::video},
      {"YUV4MPEG2 W37 H23 C411", {8, 2, 0, true}, SampleRange::video},
      {"YUV4MPEG2 W37 H23 C422p10 XCOLORRANGE=FULL", {10, 1, 0, true}, SampleRange::full},
      {"YUV4MPEG2 W37 H23 C444p12 XCOLORRANGE=LIMITED", {12, 0, 0, true}, SampleRange::video},
      {"YUV4MPEG2 W37 H23 Cmono16 XCOLORRANGE=FULL", {16, 0, 0, false}, SampleRange::full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const FrameLayout from_header = tool::parse_stream_header(c.header).layout;
    const FrameLayout from_facts = tool::planar_frame_layout(37, 23, c.sampling, c.range);
    EXPECT_EQ(from_header.bit_depth, from_facts.bit_depth);
    EXPECT_EQ(from_header.has_chroma, from_facts.has_chroma);
    EXPECT_EQ(from_header.chroma_shift_x, from_facts.chroma_shift_x);
    EXPECT_EQ(from_header.chroma_shift_y, from_facts.chroma_shift_y);
    EXPECT_EQ(from_header.range, from_facts.range);
    EXPECT_EQ(from_header.chroma_width, from_facts.chroma_width);
    EXPECT_EQ(from_header.chroma_height, from_facts.chroma_height);
    EXPECT_EQ(from_header.frame_bytes, from_facts.frame_bytes);
    EXPECT_EQ(from_header.highest_luma, from_facts.highest_luma);
    EXPECT_EQ(from_header.steps_per_level, from_facts.steps_per_level);
  }
}

// Six bytes a pixel, y first; signed 16-bit values on the editor's own scale.
TEST(EditorPixels, AreSixBytesAPixelWithTheYFirst) {
  const FrameLayout layout = tool::editor_pixel_layout(45, 17);
  EXPECT_EQ(layout.kind, FrameKind::editor_pixels);
  EXPECT_EQ(layout.width, 45);
  EXPECT_EQ(layout.height, 17);
  EXPECT_EQ(layout.bytes_per_sample, 2);
  EXPECT_FALSE(layout.has_chroma);
  EXPECT_EQ(layout.chroma_plane_bytes, 0);
  EXPECT_EQ(layout.frame_bytes, 45 * 17 * 6);
  EXPECT_EQ(layout.lowest_luma, -32768);
  EXPECT_EQ(layout.highest_luma, 32767);
  EXPECT_EQ(layout.steps_per_level, 1);

  // The editor's scale needs no conversion: each table is the identity on the 16 bits.
  const tool::SampleTables tables = tool::sample_tables(layout);
  for (const int32_t value : {-32768, -4096, -1, 0, 1, 2048, 4096, 32767}) {
    EXPECT_EQ(tables.luma(static_cast<uint16_t>(value)), value);
    EXPECT_EQ(tables.chroma(static_cast<uint16_t>(value)), value);
    EXPECT_EQ(tables.sample(static_cast<int16_t>(value)), static_cast<uint16_t>(value));
  }
}

TEST(FrameLayouts, RefuseWhatNoFrameHas) {
  const PlanarSampling planar420{8, 1, 1, true};
  EXPECT_THROW(tool::planar_frame_layout(0, 10, planar420, SampleRange::video), std::logic_error);
  EXPECT_THROW(tool::planar_frame_layout(10, 0, planar420, SampleRange::video), std::logic_error);
  EXPECT_THROW(tool::planar_frame_layout(10, 10, {7, 1, 1, true}, SampleRange::video), std::logic_error);
  EXPECT_THROW(tool::planar_frame_layout(10, 10, {17, 1, 1, true}, SampleRange::video), std::logic_error);
  EXPECT_THROW(tool::planar_frame_layout(10, 10, {8, 3, 0, true}, SampleRange::video), std::logic_error);
  EXPECT_THROW(tool::editor_pixel_layout(0, 1), std::logic_error);
  // Wider than the filter takes, as the frames shown side by side are.
  EXPECT_EQ(tool::planar_frame_layout(1440, 480, planar420, SampleRange::video).frame_bytes, 1440 * 480 * 3 / 2);
}

}  // namespace
