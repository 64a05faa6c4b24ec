// --max-change, --show and --stats of the built program on both sample ranges: streams that ffmpeg
// tags XCOLORRANGE=FULL (as it does every grey stream, and a full-range capture such as MJPEG) and
// video-range ones, at 8, 10 and 16 bits. Each output option is judged against the plain output of
// the same input, which maps the samples the filter left alone back bit for bit. Shares no header
// with the program's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

using tool_test::Result;

constexpr int WIDTH = 96;
constexpr int HEIGHT = 64;
constexpr int FRAMES = 4;
constexpr size_t LUMA = WIDTH * HEIGHT;

struct Format {
  const char* name;
  const char* pix_fmt;  // a 4:2:0 format, or grey
  bool full_range;
  int bytes;      // per sample
  int bit_depth;  //
  bool mono;
};
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

// One stream read back: the header line and each frame's samples (luma first).
struct Stream {
  std::string header;
  std::vector<std::vector<int>> frames;
};

class OutputRange : public tool_test::ShellFixture, public ::testing::WithParamInterface<Format> {
 protected:
  // in.y4m: `source` (a lavfi graph) in the format under test.
  void make_clip(const std::string& source) {
    const Format& f = GetParam();
    const Result made = shell(std::string(FFMPEG) + " -nostdin -v error -f lavfi -i " + source + " -frames:v " +
                              std::to_string(FRAMES) + " -pix_fmt " + f.pix_fmt + " -color_range " +
                              (f.full_range ? "pc" : "tv") + " -strict -1 -f yuv4mpegpipe in.y4m");
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string bytes = read_file("in.y4m");
    const std::string header = bytes.substr(0, bytes.find('\n'));
    ASSERT_EQ(header.find(" XCOLORRANGE=FULL") != std::string::npos, f.full_range) << header;
  }

  size_t samples_per_frame(int width) const {
    return GetParam().mono ? size_t(width) * HEIGHT : size_t(width) * HEIGHT * 3 / 2;
  }

  Stream parse(const std::string& bytes, int width = WIDTH) const {
    const int sample_bytes = GetParam().bytes;
    const size_t frame_bytes = samples_per_frame(width) * sample_bytes;
    Stream stream;
    size_t at = bytes.find('\n');
    stream.header = bytes.substr(0, at);
    for (++at; at < bytes.size(); at += 6 + frame_bytes) {
      EXPECT_EQ(bytes.substr(at, 6), "FRAME\n");
      if (bytes.size() < at + 6 + frame_bytes) {
        ADD_FAILURE() << "a frame cut short";
        break;
      }
      std::vector<int> samples;
      for (size_t i = 0; i < frame_bytes; i += sample_bytes) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + at + 6 + i);
        samples.push_back(sample_bytes == 1 ? p[0] : p[0] | p[1] << 8);
      }
      stream.frames.push_back(samples);
    }
    return stream;
  }

  // The tool's output for these options, read back; the run must succeed.
  Stream run(const std::string& options, int width = WIDTH) const {
    const Result ran = shell(std::string(VELTRANE_TOOL) + " --quiet " + options + " in.y4m -");
    EXPECT_EQ(ran.status, 0) << options << ": " << ran.err;
    return parse(ran.out, width);
  }

  int step() const { return 1 << (GetParam().bit_depth - 8); }
  // The ends of the range the stream's header names, where the shown streams put black and white.
  int black() const { return GetParam().full_range ? 0 : 16 * step(); }
  int white() const { return GetParam().full_range ? (1 << GetParam().bit_depth) - 1 : 235 * step(); }
};

// The samples the filter moved, frame by frame, of the plain output against the input; at least some.
size_t moved(const Stream& input, const Stream& plain) {
  size_t count = 0;
  for (size_t f = 0; f < input.frames.size(); ++f) {
    for (size_t i = 0; i < LUMA; ++i) count += plain.frames[f][i] != input.frames[f][i];
  }
  return count;
}

TEST_P(OutputRange, EveryOptionKeepsWhatTheFilterLeftAlone) {
  make_clip("testsrc2=size=96x64:rate=25,noise=alls=24:allf=t");
  const Stream input = parse(read_file("in.y4m"));
  const Stream plain = run("--plugin-output");
  ASSERT_EQ(plain.frames.size(), size_t{FRAMES});
  ASSERT_GT(moved(input, plain), 0u) << "the filter moved nothing: the test shows nothing";

  // Counting changes nothing; a cap beyond any move neither.
  for (const char* options : {"--plugin-output --stats", "--max-change 255"}) {
    const Stream out = run(options);
    EXPECT_EQ(out.header, input.header) << options;
    EXPECT_TRUE(out.frames == plain.frames) << options << " changed the video";
  }

  // A cap of 2 levels: each sample as far as the plain output moved it, up to 2 levels; chroma as it came.
  const Stream capped = run("--max-change 2");
  ASSERT_EQ(capped.frames.size(), plain.frames.size());
  for (size_t f = 0; f < plain.frames.size(); ++f) {
    for (size_t i = 0; i < plain.frames[f].size(); ++i) {
      const int in = input.frames[f][i];
      const int expected = i < LUMA ? in + std::clamp(plain.frames[f][i] - in, -2 * step(), 2 * step()) : in;
      ASSERT_EQ(capped.frames[f][i], expected) << "frame " << f << ", sample " << i;
    }
  }

  // Side by side: the input's rows and the plain output's.
  const Stream wide = run("--plugin-output --show side-by-side", 2 * WIDTH);
  ASSERT_EQ(wide.frames.size(), plain.frames.size());
  for (size_t f = 0; f < plain.frames.size(); ++f) {
    for (size_t r = 0; r < HEIGHT; ++r) {
      for (size_t c = 0; c < WIDTH; ++c) {
        ASSERT_EQ(wide.frames[f][2 * WIDTH * r + c], input.frames[f][WIDTH * r + c]) << f << " " << r << " " << c;
        ASSERT_EQ(wide.frames[f][2 * WIDTH * r + WIDTH + c], plain.frames[f][WIDTH * r + c])
            << f << " " << r << " " << c;
      }
    }
  }

  // Changes: mid grey where nothing moved, 8 times the move around it within the range's ends.
  // Mask: white wherever a sample moved, black or white (replaced without moving) elsewhere.
  const Stream changes = run("--plugin-output --show changes");
  const Stream mask = run("--plugin-output --show mask");
  const int grey = 128 * step();
  for (size_t f = 0; f < plain.frames.size(); ++f) {
    for (size_t i = 0; i < LUMA; ++i) {
      const int move = plain.frames[f][i] - input.frames[f][i];
      ASSERT_EQ(changes.frames[f][i], std::clamp(grey + 8 * move, black(), white())) << f << " " << i;
      if (move != 0) {
        ASSERT_EQ(mask.frames[f][i], white()) << f << " " << i;
      } else {
        ASSERT_TRUE(mask.frames[f][i] == black() || mask.frames[f][i] == white()) << f << " " << i;
      }
    }
  }
}

// A flat frame has nothing to replace: every option writes it back as it came (the shown streams:
// all grey, all black, the input twice).
TEST_P(OutputRange, FlatFramesComeBackUnchanged) {
  make_clip("color=c=0x6a6a6a:size=96x64:rate=25");
  const std::string in_bytes = read_file("in.y4m");
  const Stream input = parse(in_bytes);
  for (const char* options : {"", "--stats", "--max-change 2"}) {
    const Result ran = shell(std::string(VELTRANE_TOOL) + " --quiet " + options + " in.y4m -");
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(ran.out == in_bytes) << "'" << options << "' changed a flat clip";
  }
  const Result counted = shell(std::string(VELTRANE_TOOL) + " --quiet --stats in.y4m out.y4m");
  EXPECT_NE(counted.err.find(" 0 of " + std::to_string(FRAMES * LUMA) + " luma samples replaced (0.00%)"),
            std::string::npos)
      << counted.err;

  const Stream changes = run("--show changes");
  const Stream mask = run("--show mask");
  const Stream wide = run("--show side-by-side", 2 * WIDTH);
  ASSERT_EQ(changes.frames.size(), size_t{FRAMES});
  ASSERT_EQ(mask.frames.size(), size_t{FRAMES});
  ASSERT_EQ(wide.frames.size(), size_t{FRAMES});
  for (size_t f = 0; f < FRAMES; ++f) {
    for (size_t i = 0; i < LUMA; ++i) {
      ASSERT_EQ(changes.frames[f][i], 128 * step()) << f << " " << i;
      ASSERT_EQ(mask.frames[f][i], black()) << f << " " << i;
      ASSERT_EQ(wide.frames[f][i / WIDTH * 2 * WIDTH + WIDTH + i % WIDTH], input.frames[f][i]) << f << " " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, OutputRange,
                         ::testing::Values(Format{"full_8", "yuv420p", true, 1, 8, false},
                                           Format{"video_8", "yuv420p", false, 1, 8, false},
                                           Format{"full_10", "yuv420p10le", true, 2, 10, false},
                                           Format{"video_10", "yuv420p10le", false, 2, 10, false},
                                           Format{"full_16", "yuv420p16le", true, 2, 16, false},
                                           Format{"video_16", "yuv420p16le", false, 2, 16, false},
                                           Format{"grey_full_8", "gray", true, 1, 8, true},
                                           Format{"grey_full_16", "gray16le", true, 2, 16, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
