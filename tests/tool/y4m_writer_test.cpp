/*
 * Checks the writer's output in two ways: byte for byte against literal text, and by parsing it
 * back.
 */
#include "tool/y4m_writer.h"

#include <gtest/gtest.h>

#include "test_streams.h"

namespace {

TEST(Y4mWriter, RepeatsTheHeaderAndMarkersAsGiven) {
  tool::MemoryOutput out;
  tool::Y4mWriter writer(out);
  writer.write_header("YUV4MPEG2 W2 H2 F25:1 Ib A1:1 Cmono XCOLORRANGE=FULL");
  writer.write_frame("", {1, 2, 3, 4});
  writer.write_frame(" It", {5, 6, 7, 8});
  // The literal is split before the second FRAME because a hex escape takes in every hex digit
  // after it: \x04 followed directly by F would become \x04F.
  EXPECT_EQ(out.bytes(), std::string("YUV4MPEG2 W2 H2 F25:1 Ib A1:1 Cmono XCOLORRANGE=FULL\n"
                                     "FRAME\n\x01\x02\x03\x04"
                                     "FRAME It\n\x05\x06\x07\x08"));
}

TEST(Y4mWriter, WritesWhatTheReaderReads) {
  tool::MemoryOutput out;
  tool::Y4mWriter writer(out);
  const std::string header = "YUV4MPEG2 W3 H1 C444p10 XYSCSS=444P10";
  writer.write_header(header);
  // Three pixels in three full planes at two bytes a sample: 3 * 3 * 2 = 18 bytes.
  const std::vector<uint8_t> data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  writer.write_frame(" XA=1", data);
  const tool_test::ParsedStream parsed = tool_test::parse_stream(out.bytes());
  EXPECT_EQ(parsed.header, header);
  ASSERT_EQ(parsed.frames.size(), 1u);
  EXPECT_EQ(parsed.frames[0].marker_params, " XA=1");
  EXPECT_EQ(parsed.frames[0].data, data);
}

}  // namespace
