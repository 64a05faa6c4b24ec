// --max-change, --show and --stats of the built program, from the outside: YUV4MPEG2 streams made by
// ffmpeg and read back byte by byte here, the exit status and standard error. Shares no header with
// the program's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

using tool_test::Result;

constexpr int WIDTH = 176;
constexpr int HEIGHT = 120;
constexpr int FRAMES = 5;

// A stream of 4:2:0 frames of WIDTH x HEIGHT with samples of one or two bytes (little-endian).
struct Stream {
  std::string header;
  std::vector<std::string> frames;  // the bytes after each "FRAME\n"
};

Stream parse(const std::string& bytes, size_t frame_bytes) {
  Stream stream;
  size_t at = bytes.find('\n');
  stream.header = bytes.substr(0, at);
  ++at;
  while (at < bytes.size()) {
    EXPECT_EQ(bytes.substr(at, 6), "FRAME\n");
    stream.frames.push_back(bytes.substr(at + 6, frame_bytes));
    EXPECT_EQ(stream.frames.back().size(), frame_bytes);
    at += 6 + frame_bytes;
  }
  return stream;
}

int sample(const std::string& frame, size_t index, int bytes) {
  if (bytes == 1) return static_cast<unsigned char>(frame[index]);
  return static_cast<unsigned char>(frame[2 * index]) | static_cast<unsigned char>(frame[2 * index + 1]) << 8;
}

// numerator / denominator to two decimals, halves rounded up, as the line gives its figures.
std::string two_decimals(long long numerator, long long denominator) {
  const long long hundredths = (200 * numerator + denominator) / (2 * denominator);
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
  return text;
}

class OutputSettingsEndToEnd : public tool_test::ShellFixture {
 protected:
  // in.y4m: a moving test picture with temporal noise, so the filter has dots to find, some of them
  // corrected by many levels.
  void make_clip(const std::string& pix_fmt) {
    const Result made =
        shell(std::string(FFMPEG) + " -nostdin -v error -f lavfi -i testsrc2=size=" + std::to_string(WIDTH) + "x" +
              std::to_string(HEIGHT) + ":rate=25,noise=alls=24:allf=t -frames:v " + std::to_string(FRAMES) +
              " -pix_fmt " + pix_fmt + " -strict -1 -f yuv4mpegpipe in.y4m");
    ASSERT_EQ(made.status, 0) << made.err;
  }
  Result veltrane(const std::string& args) const { return shell(std::string(VELTRANE_TOOL) + " " + args); }
};

constexpr size_t LUMA = WIDTH * HEIGHT;
constexpr size_t FRAME_SAMPLES = LUMA * 3 / 2;

struct Depth {
  const char* pix_fmt;
  int bytes;
  int step;  // sample steps per level of 8-bit video
};

class MaxChangeDepths : public OutputSettingsEndToEnd, public ::testing::WithParamInterface<Depth> {};

// 0 gives the input, a cap beyond any move the plain output, and a cap of 2 levels (2 x 2^(B-8)
// steps) moves no luma sample further, touches no chroma sample and leaves the header alone.
TEST_P(MaxChangeDepths, CapsEveryLumaSample) {
  const Depth& d = GetParam();
  make_clip(d.pix_fmt);
  const std::string input = read_file("in.y4m");
  const Result plain = veltrane("--plugin-output in.y4m -");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Result zero = veltrane("--max-change 0 in.y4m -");
  ASSERT_EQ(zero.status, 0) << zero.err;
  EXPECT_TRUE(zero.out == input) << "--max-change 0 does not give the input back";
  const Result largest = veltrane("--max-change=255 in.y4m -");
  EXPECT_TRUE(largest.out == plain.out) << "--max-change 255 is not the plain output";

  const Result capped = veltrane("--max-change 2 in.y4m -");
  ASSERT_EQ(capped.status, 0) << capped.err;
  const size_t frame_bytes = FRAME_SAMPLES * static_cast<size_t>(d.bytes);
  const Stream in = parse(input, frame_bytes);
  const Stream out = parse(capped.out, frame_bytes);
  const Stream uncapped = parse(plain.out, frame_bytes);
  EXPECT_EQ(out.header, in.header);
  ASSERT_EQ(out.frames.size(), static_cast<size_t>(FRAMES));
  int largest_plain_move = 0;
  int largest_capped_move = 0;
  for (size_t f = 0; f < in.frames.size(); ++f) {
    for (size_t i = 0; i < LUMA; ++i) {
      const int before = sample(in.frames[f], i, d.bytes);
      largest_capped_move = std::max(largest_capped_move, std::abs(sample(out.frames[f], i, d.bytes) - before));
      largest_plain_move = std::max(largest_plain_move, std::abs(sample(uncapped.frames[f], i, d.bytes) - before));
    }
    EXPECT_EQ(out.frames[f].substr(LUMA * d.bytes), in.frames[f].substr(LUMA * d.bytes)) << "frame " << f;
  }
  EXPECT_EQ(largest_capped_move, 2 * d.step);
  EXPECT_GT(largest_plain_move, 2 * d.step) << "the filter moved nothing beyond the cap: the test shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Formats, MaxChangeDepths,
                         ::testing::Values(Depth{"yuv420p", 1, 1}, Depth{"yuv420p10le", 2, 4},
                                           Depth{"yuv420p16le", 2, 256}),
                         [](const auto& info) { return std::string(info.param.pix_fmt); });

struct OverflowDepth {
  const char* pix_fmt;
  int largest;  // 2^B - 1
};
void PrintTo(const OverflowDepth& d, std::ostream* os) { *os << d.pix_fmt; }

class SamplesAboveTheMaximum : public OutputSettingsEndToEnd, public ::testing::WithParamInterface<OverflowDepth> {};

// Two bytes can store more than B bits hold: every 13th luma sample, one further on in each frame, is
// set to 65535, which the filter sees as the largest B-bit sample 2^B - 1 (bright dots that come and
// go, many of them replaced). The cap measures from that value too, so that a replaced sample moves
// at most N levels from 2^B - 1 (and one it leaves at 2^B - 1 keeps its stored value, so that 0 gives
// the input back), and from 255 levels up the output is the plain one; --stats counts from there. At
// 16 bits nothing is above the maximum, and the same holds of samples at the top of the range.
TEST_P(SamplesAboveTheMaximum, CountFromTheMaximum) {
  const OverflowDepth& d = GetParam();
  make_clip(d.pix_fmt);
  const size_t frame_bytes = FRAME_SAMPLES * 2;
  Stream in = parse(read_file("in.y4m"), frame_bytes);
  std::string bytes = in.header + "\n";
  for (size_t f = 0; f < in.frames.size(); ++f) {
    for (size_t i = f % 13; i < LUMA; i += 13) in.frames[f][2 * i] = in.frames[f][2 * i + 1] = '\xff';
    bytes += "FRAME\n" + in.frames[f];
  }
  write_file("high.y4m", bytes);
  const Result plain = veltrane("--plugin-output high.y4m -");
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const char* levels : {"255", "256", "65535"}) {
    EXPECT_TRUE(veltrane(std::string("--max-change ") + levels + " high.y4m -").out == plain.out)
        << "--max-change " << levels << " is not the plain output";
  }

  const Stream out = parse(plain.out, frame_bytes);
  const Stream capped = parse(veltrane("--max-change 2 high.y4m -").out, frame_bytes);
  const Stream unmoved = parse(veltrane("--max-change 0 high.y4m -").out, frame_bytes);
  ASSERT_EQ(capped.frames.size(), in.frames.size());
  ASSERT_EQ(unmoved.frames.size(), in.frames.size());
  const int step = (d.largest + 1) / 256;
  int replaced_at_the_top = 0;
  for (size_t f = 0; f < in.frames.size(); ++f) {
    for (size_t i = 0; i < LUMA; ++i) {
      const int stored = sample(in.frames[f], i, 2);
      const int seen = std::min(stored, d.largest);
      const int filtered = sample(out.frames[f], i, 2);
      if (filtered == stored) {
        EXPECT_EQ(sample(capped.frames[f], i, 2), stored) << "frame " << f << ", sample " << i;
        EXPECT_EQ(sample(unmoved.frames[f], i, 2), stored) << "frame " << f << ", sample " << i;
        continue;
      }
      replaced_at_the_top += stored == 65535;
      const int moved = std::clamp(filtered - seen, -2 * step, 2 * step);
      ASSERT_EQ(sample(capped.frames[f], i, 2), moved == 0 ? stored : seen + moved)
          << "frame " << f << ", sample " << i << ", stored " << stored;
      ASSERT_EQ(sample(unmoved.frames[f], i, 2), stored) << "frame " << f << ", sample " << i;
    }
  }
  EXPECT_GT(replaced_at_the_top, 0) << "the filter replaced no sample at the top: the test shows nothing";

  // No change can be larger than the whole range, 2^B - 1 steps: under 256 levels.
  const Result counted = veltrane("--plugin-output --stats --quiet high.y4m -");
  ASSERT_EQ(counted.status, 0) << counted.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(counted.err, m, std::regex("largest ([0-9]+)\\.[0-9]{2};"))) << counted.err;
  EXPECT_LT(std::stoi(m[1]), 256) << counted.err;
}

INSTANTIATE_TEST_SUITE_P(Formats, SamplesAboveTheMaximum,
                         ::testing::Values(OverflowDepth{"yuv420p10le", 1023}, OverflowDepth{"yuv420p12le", 4095},
                                           OverflowDepth{"yuv420p16le", 65535}),
                         [](const auto& info) { return std::string(info.param.pix_fmt); });

// One line on standard error, with --quiet too, whose figures are those of the output against the
// input: the classes from 2 levels up count the samples that moved so far, the first class the rest
// of the replaced ones (those that moved less, or kept their value).
TEST_F(OutputSettingsEndToEnd, StatsDescribeTheOutput) {
  make_clip("yuv420p");
  const Result plain = veltrane("--plugin-output in.y4m -");
  const Result counted = veltrane("--plugin-output --stats --quiet in.y4m -");
  ASSERT_EQ(counted.status, 0) << counted.err;
  EXPECT_TRUE(counted.out == plain.out) << "--stats changed the video";
  std::smatch m;
  const std::regex line(
      "veltrane: stats: 5 frames, ([0-9]+) of 105600 luma samples replaced \\(([0-9]+\\.[0-9]{2})%\\); change in "
      "levels: mean ([0-9]+\\.[0-9]{2}), largest ([0-9]+)\\.00; 0-1: ([0-9]+), 2-3: ([0-9]+), 4-7: ([0-9]+), 8-15: "
      "([0-9]+), 16\\+: ([0-9]+)\n");
  ASSERT_TRUE(std::regex_match(counted.err, m, line)) << counted.err;

  const Stream in = parse(read_file("in.y4m"), FRAME_SAMPLES);
  const Stream out = parse(plain.out, FRAME_SAMPLES);
  long long classes[4] = {0, 0, 0, 0};
  long long total = 0;
  int largest = 0;
  long long moved = 0;
  for (size_t f = 0; f < in.frames.size(); ++f) {
    for (size_t i = 0; i < LUMA; ++i) {
      const int change = std::abs(sample(out.frames[f], i, 1) - sample(in.frames[f], i, 1));
      if (change == 0) continue;
      ++moved;
      total += change;
      largest = std::max(largest, change);
      if (change >= 2) ++classes[change < 4 ? 0 : change < 8 ? 1 : change < 16 ? 2 : 3];
    }
  }
  const long long replaced = std::stoll(m[1]);
  EXPECT_GE(replaced, moved);
  EXPECT_GT(classes[1], 0) << "nothing moved by 4 levels or more: the test shows little";
  EXPECT_EQ(m[2], two_decimals(100 * replaced, 105600));
  EXPECT_EQ(m[3], two_decimals(total, replaced));
  EXPECT_EQ(std::stoi(m[4]), largest);
  EXPECT_EQ(std::stoll(m[5]), replaced - classes[0] - classes[1] - classes[2] - classes[3]);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(std::stoll(m[6 + c]), classes[c]) << "class " << c + 1;
}

// Streams a player reads: changes and mask keep the input's header and frame size, side by side
// doubles W and holds the input and the output, row by row.
TEST_F(OutputSettingsEndToEnd, ShownStreamsArePlayable) {
  make_clip("yuv420p");
  const std::string input = read_file("in.y4m");
  const Result plain = veltrane("--plugin-output in.y4m -");
  const Stream in = parse(input, FRAME_SAMPLES);
  const Stream out = parse(plain.out, FRAME_SAMPLES);
  for (const std::string what : {"changes", "mask", "side-by-side"}) {
    const Result shown = veltrane("--plugin-output -y --show " + what + " --quiet in.y4m shown.y4m");
    ASSERT_EQ(shown.status, 0) << what << ": " << shown.err;
    EXPECT_EQ(shown.err, "");
    const Result played = shell(std::string(FFMPEG) + " -nostdin -v error -i shown.y4m -f null -");
    EXPECT_EQ(played.status, 0) << what << ": " << played.err;
  }
  const std::string expected_header = std::regex_replace(in.header, std::regex(" W176 "), " W352 ");
  ASSERT_NE(expected_header, in.header);
  const Stream wide = parse(read_file("shown.y4m"), 2 * FRAME_SAMPLES);
  EXPECT_EQ(wide.header, expected_header);
  ASSERT_EQ(wide.frames.size(), static_cast<size_t>(FRAMES));
  for (size_t f = 0; f < in.frames.size(); ++f) {
    for (size_t r = 0; r < HEIGHT; ++r) {
      ASSERT_EQ(wide.frames[f].substr(2 * WIDTH * r, WIDTH), in.frames[f].substr(WIDTH * r, WIDTH)) << f << " " << r;
      ASSERT_EQ(wide.frames[f].substr(2 * WIDTH * r + WIDTH, WIDTH), out.frames[f].substr(WIDTH * r, WIDTH));
    }
  }

  const Result changes = veltrane("--plugin-output --show changes in.y4m -");
  const Stream diff = parse(changes.out, FRAME_SAMPLES);
  EXPECT_EQ(diff.header, in.header);
  for (size_t f = 0; f < in.frames.size(); ++f) {
    for (size_t i = 0; i < LUMA; ++i) {
      const int change = sample(out.frames[f], i, 1) - sample(in.frames[f], i, 1);
      ASSERT_EQ(sample(diff.frames[f], i, 1), std::clamp(128 + 8 * change, 16, 235)) << f << " " << i;
    }
    EXPECT_EQ(diff.frames[f].substr(LUMA), std::string(LUMA / 2, '\x80'));
  }
}

TEST_F(OutputSettingsEndToEnd, ShowRefusesRawFrames) {
  write_file("in.raw", std::string(32 * 16 * 6, '\0'));
  const Result run = veltrane("--raw 32x16 --show mask in.raw -");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "veltrane: --show writes YUV4MPEG2 and cannot be used with --raw\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
