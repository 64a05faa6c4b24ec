#include "tool/formats/stream_length.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 27 header bytes and a line end; 32x16 4:2:0 frames of 768 bytes, each after "FRAME\n".
const tool::StreamHeader HEADER = tool::parse_stream_header("YUV4MPEG2 W32 H16 C420jpeg");
constexpr int64_t START = 28;
constexpr int64_t FRAME = 6 + 768;

TEST(Y4mFramesIn, CountsBareMarkedFrames) {
  EXPECT_EQ(tool::y4m_frames_in(START, HEADER), 0);
  EXPECT_EQ(tool::y4m_frames_in(START + 300 * FRAME, HEADER), 300);
  // A cut-short last frame is not counted.
  EXPECT_EQ(tool::y4m_frames_in(START + 2 * FRAME + 700, HEADER), 2);
  EXPECT_EQ(tool::y4m_frames_in(10, HEADER), 0);
  EXPECT_EQ(tool::y4m_frames_in(0, HEADER), 0);
}

// Markers with parameters make the estimate the most the stream can hold: never fewer frames than
// it has.
TEST(Y4mFramesIn, NeverCountsFewerFramesThanMarkersWithParametersLeave) {
  const int64_t marker_params = 4;  // " Ib\n"-like extra bytes on every marker
  for (int64_t frames : {1, 10, 193, 194, 1000}) {
    const int64_t bytes = START + frames * (FRAME + marker_params);
    EXPECT_GE(tool::y4m_frames_in(bytes, HEADER), frames);
    EXPECT_LE(tool::y4m_frames_in(bytes, HEADER), frames + frames * marker_params / FRAME + 1);
  }
}

TEST(RawFramesIn, CountsWholeFrames) {
  const tool::RawSize size{32, 16};
  EXPECT_EQ(tool::raw_frames_in(0, size), 0);
  EXPECT_EQ(tool::raw_frames_in(3 * 3072, size), 3);
  EXPECT_EQ(tool::raw_frames_in(3 * 3072 - 1, size), 2);
}

}  // namespace
