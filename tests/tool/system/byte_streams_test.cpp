/*
 * Reads known bytes through tool::ByteReader and checks the lines, blocks and end states it
 * reports. Line reads and block reads share one position in the stream, so each expectation
 * depends on the calls before it. A finished line takes its newline with it, and the next read
 * starts right behind.
 */
#include "tool/system/byte_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tool/test_streams.h"

namespace {

using Line = tool::ByteReader::Line;

// Lines and byte runs that cross the reader's 64 KiB buffer, from a source that gives a few bytes a
// read and from one that gives everything at once.
TEST(ByteReader, ReadsLinesAndBlocksAcrossBufferRefills) {
  std::string bytes;
  for (int i = 0; i < 3; ++i) bytes += std::string(40000, static_cast<char>('a' + i)) + "\n";
  bytes += std::string(150000, 'z');
  for (bool trickle : {false, true}) {
    tool::MemoryInput whole(bytes);
    tool_test::TrickleInput pieces(bytes);
    tool::InputStream& in = trickle ? static_cast<tool::InputStream&>(pieces) : whole;
    tool::ByteReader reader(in);
    std::string line;
    for (int i = 0; i < 3; ++i) {
      // The limit of 65536 leaves room for 40000 characters. The second line fills bytes 40001 to
      // 80000, so it straddles the first 64 KiB.
      ASSERT_EQ(reader.read_line(line, 1 << 16), Line::complete);
      EXPECT_EQ(line, std::string(40000, static_cast<char>('a' + i)));
    }
    std::vector<uint8_t> block(100000);
    ASSERT_EQ(reader.read(block.data(), block.size()), block.size());
    EXPECT_EQ(block, std::vector<uint8_t>(100000, 'z'));
    // Of the 150000 z bytes 50000 are left: a short count, then 0.
    ASSERT_EQ(reader.read(block.data(), block.size()), 50000u);
    EXPECT_EQ(reader.read(block.data(), block.size()), 0u);
    EXPECT_EQ(reader.read_line(line, 16), Line::end_of_stream);
  }
}

TEST(ByteReader, TellsHowALineEnds) {
  tool::MemoryInput in("short\n0123456789abcdef\ntail");
  tool::ByteReader reader(in);
  std::string line;
  EXPECT_EQ(reader.read_line(line, 16), Line::complete);
  EXPECT_EQ(line, "short");
  EXPECT_EQ(reader.read_line(line, 16), Line::complete);  // exactly the limit
  EXPECT_EQ(line, "0123456789abcdef");
  // The limit cuts "tail" after three bytes; the "l" stays in the reader for the next call.
  EXPECT_EQ(reader.read_line(line, 3), Line::too_long);
  EXPECT_EQ(line, "tai");
  EXPECT_EQ(reader.read_line(line, 16), Line::unterminated);
  EXPECT_EQ(line, "l");
  EXPECT_EQ(reader.read_line(line, 16), Line::end_of_stream);
}

}  // namespace
