// --max-change auto (the default) and --measure through the built program, on YUV4MPEG2 clips made
// here: a clean clip (a still picture with a moving band) and the same with NTSC dot crawl of 3
// levels added (227.5 cycles per 858 samples across, a quarter cycle back each row, half a cycle
// each frame).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int W = 352;
constexpr int H = 240;
constexpr int FRAMES = 16;

std::string make_clip(const std::string& path, double dots, int frames = FRAMES) {
  std::ofstream out(path, std::ios::binary);
  out << "YUV4MPEG2 W" << W << " H" << H << " F30000:1001 It A10:11 C420jpeg\n";
  for (int f = 0; f < frames; ++f) {
    out << "FRAME\n";
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const double shift = (y > 80 && y < 160) ? 3.0 * f : 0;
        double v = 110 + 40 * std::sin((x + shift) / 31.0) + 20 * ((x + static_cast<int>(shift)) / 40 % 2);
        v += dots * std::cos(2 * 3.14159265358979 * (227.5 / 858 * x - 0.25 * y + 0.5 * f));
        out.put(static_cast<char>(std::lround(std::fmin(235, std::fmax(16, v)))));
      }
    }
    for (int i = 0; i < W * H / 2; ++i) out.put(static_cast<char>(i % 97 + 80));
  }
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AutoCap : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/veltrane-auto-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    clean_ = make_clip(dir_ + "/clean.y4m", 0);
    dotted_ = make_clip(dir_ + "/dotted.y4m", 3);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Runs the tool with a shell command line's arguments; its exit status, standard error in `err`.
  int tool(const std::string& args, std::string* err = nullptr) {
    const std::string log = dir_ + "/stderr.txt";
    const int status = std::system((std::string(VELTRANE_TOOL) + " " + args + " 2>'" + log + "'").c_str());
    if (err) *err = slurp(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string path(const char* name) { return dir_ + "/" + name; }

  std::string dir_, clean_, dotted_;
};

TEST_F(AutoCap, CleanClipIsWrittenBackBitForBitAndSaysSo) {
  for (const std::string input : {"'" + clean_ + "'", "- <'" + clean_ + "'"}) {
    for (const char* option : {"", "--max-change auto"}) {
      std::string err;
      // Each run writes over the last one's output.
      ASSERT_EQ(tool(std::string("-y --stats ") + option + " " + input + " '" + path("out.y4m") + "'", &err), 0) << err;
      EXPECT_TRUE(slurp(path("out.y4m")) == slurp(clean_)) << input;
      EXPECT_NE(err.find(" 0 of "), std::string::npos) << err;
      EXPECT_NE(err.find("(0.00%); change in levels: mean 0.00, largest 0.00;"), std::string::npos) << err;
      EXPECT_NE(err.find("left as it came"), std::string::npos) << err;
    }
  }
}

TEST_F(AutoCap, DottedClipIsCappedTheSameFromAFileAndFromAPipe) {
  std::string err;
  ASSERT_EQ(tool("--stats '" + dotted_ + "' '" + path("file.y4m") + "'", &err), 0) << err;
  EXPECT_NE(err.find("stats: " + std::to_string(FRAMES) + " frames"), std::string::npos) << err;
  EXPECT_NE(err.find("; dots 3."), std::string::npos) << err;
  EXPECT_NE(err.find(" levels, caps up to "), std::string::npos) << err;
  EXPECT_FALSE(slurp(path("file.y4m")) == slurp(dotted_));
  // No sample moved further than the largest cap the note names.
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(err, m, std::regex("largest ([0-9]+\\.[0-9]{2});.*caps up to ([0-9]+\\.[0-9]{2}) levels")))
      << err;
  EXPECT_LE(std::stod(m[1]), std::stod(m[2]) + 1) << err;
  EXPECT_GT(std::stod(m[1]), 0) << err;
  // The still-area stage is part of auto: --still off leaves the still part of the clip unsettled.
  ASSERT_EQ(tool("--still off '" + dotted_ + "' '" + path("still-off.y4m") + "'"), 0);
  EXPECT_FALSE(slurp(path("still-off.y4m")) == slurp(path("file.y4m")))
      << "the still part of the clip must have been settled, to compare";
  // The pipe's window smaller than the clip and larger than it.
  for (const char* window : {"6", "100"}) {
    ASSERT_EQ(tool(std::string("--measure-frames ") + window + " - <'" + dotted_ + "' >'" + path("pipe.y4m") + "'"), 0);
    ASSERT_EQ(tool(std::string("-y --measure-frames ") + window + " '" + dotted_ + "' '" + path("file2.y4m") + "'"), 0);
    EXPECT_TRUE(slurp(path("pipe.y4m")) == slurp(path("file2.y4m"))) << window;
  }
}

// A truncated frame: the whole frames before it are written as without auto, and the run fails.
TEST_F(AutoCap, FramesBeforeABadOneAreWritten) {
  const std::string whole = slurp(dotted_);
  const size_t frame = 6 + W * H * 3 / 2;
  const size_t header = whole.find('\n') + 1;
  std::ofstream(path("cut.y4m"), std::ios::binary) << whole.substr(0, header + 5 * frame + 100);
  for (const std::string input : {"'" + path("cut.y4m") + "'", "- <'" + path("cut.y4m") + "'"}) {
    std::string err;
    EXPECT_EQ(tool("-y " + input + " '" + path("out.y4m") + "'", &err), 1) << input;
    EXPECT_NE(err.find("truncated"), std::string::npos) << err;
    EXPECT_EQ(slurp(path("out.y4m")).size(), header + 5 * frame) << input << ": " << err;
  }
}

// A stop request while the frames of a pipe are read ahead, its writer stopped with it mid-frame:
// the run ends as interrupted, not as bad input.
TEST_F(AutoCap, AStopWhileReadingAheadIsAStop) {
  make_clip(path("long.y4m"), 3, 200);
  // Job control, so that the program in the background does not start with SIGINT ignored.
  std::ofstream(path("stop.sh")) << "set -m\ncd '" << dir_ << "'\nmkfifo in.fifo\n"
                                 << "(head -c 3000000 long.y4m; exec sleep 30) > in.fifo & writer=$!\n"
                                 << "'" << VELTRANE_TOOL
                                 << "' --measure-frames 1000 in.fifo out.y4m 2> err.txt & pid=$!\n"
                                 << "sleep 1\nkill $writer\nkill -INT $pid\nwait $pid\n";
  const int status = std::system(("bash '" + path("stop.sh") + "'").c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 130) << slurp(path("err.txt"));
  EXPECT_EQ(slurp(path("err.txt")).rfind("veltrane: interrupted after ", 0), 0u) << slurp(path("err.txt"));
}

// --measure waiting on a pipe stops at a stop request.
TEST_F(AutoCap, MeasuringStopsAtAStopRequest) {
  std::ofstream(path("stop.sh"))
      << "set -m\ncd '" << dir_ << "'\nmkfifo in.fifo\n"
      << "(head -c 300000 dotted.y4m; exec sleep 30) > in.fifo & writer=$!\n"
      << "'" << VELTRANE_TOOL << "' --measure in.fifo > out.txt 2> err.txt & pid=$!\n"
      << "sleep 1\nkill -INT $pid\nwait $pid\nstatus=$?\n{ kill $writer; wait $writer; } 2> /dev/null\nexit $status\n";
  const int status = std::system(("bash '" + path("stop.sh") + "'").c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 130) << slurp(path("err.txt"));
  EXPECT_EQ(slurp(path("out.txt")), "");
}

// The frames a pipe holds for a large window are taken at the start, and where there is no room for
// them the message names the window. (The sanitizers' shadow memory needs a vast address space, so
// the sanitizer build skips this.)
TEST_F(AutoCap, AWindowTooLargeForMemoryIsNamed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves the address sanitizer no room";
#endif
  std::ofstream clip(path("big.y4m"), std::ios::binary);
  clip << "YUV4MPEG2 W720 H480 F30000:1001 Ip C444p16\nFRAME\n" << std::string(720 * 480 * 6, '\x40');
  clip.close();
  const int limited =
      std::system(("bash -c \"ulimit -v 600000; exec '" + std::string(VELTRANE_TOOL) + "' --measure-frames 1000 - '" +
                   path("out.y4m") + "' <'" + path("big.y4m") + "' 2>'" + path("err.txt") + "'\"")
                      .c_str());
  EXPECT_EQ(WIFEXITED(limited) ? WEXITSTATUS(limited) : -1, 3) << slurp(path("err.txt"));
  EXPECT_NE(slurp(path("err.txt")).find("for a window of 1000 frames; a smaller --measure-frames needs less"),
            std::string::npos)
      << slurp(path("err.txt"));
}

// Fewer than four frames, frames too small to measure and frames that never change are left as they
// came, each with its reason.
TEST_F(AutoCap, ShortClipsAreMeasuredOrSayWhyNot) {
  make_clip(path("three.y4m"), 3, 3);
  make_clip(path("two.y4m"), 3, 2);
  const std::string out = path("measure.txt");
  ASSERT_EQ(tool("--measure '" + path("three.y4m") + "' >'" + out + "'"), 0);
  EXPECT_EQ(slurp(out).rfind("dots 3.", 0), 0u) << slurp(out);
  ASSERT_EQ(tool("--measure '" + path("two.y4m") + "' >'" + out + "'"), 0);
  EXPECT_EQ(slurp(out),
            "no measurable dots in 2 frames (dots are told from motion over three frames at least): leave the clip as "
            "it is\n");
  std::ofstream(path("tiny.y4m"), std::ios::binary) << "YUV4MPEG2 W32 H16 F25:1 Cmono\n"
                                                    << "FRAME\n"
                                                    << std::string(512, 'a') << "FRAME\n"
                                                    << std::string(512, 'b') << "FRAME\n"
                                                    << std::string(512, 'a') << "FRAME\n"
                                                    << std::string(512, 'b');
  ASSERT_EQ(tool("--measure '" + path("tiny.y4m") + "' >'" + out + "'"), 0);
  EXPECT_NE(slurp(out).find("(frames of 32x16 are smaller than one measuring block, 69x21)"), std::string::npos)
      << slurp(out);
  std::ofstream(path("same.y4m"), std::ios::binary) << "YUV4MPEG2 W96 H32 F25:1 Cmono\n"
                                                    << "FRAME\n"
                                                    << std::string(3072, 'a') << "FRAME\n"
                                                    << std::string(3072, 'a') << "FRAME\n"
                                                    << std::string(3072, 'a') << "FRAME\n"
                                                    << std::string(3072, 'a');
  ASSERT_EQ(tool("--measure '" + path("same.y4m") + "' >'" + out + "'"), 0);
  EXPECT_NE(slurp(out).find("(every frame is the same as the one before"), std::string::npos) << slurp(out);
  std::string err;
  ASSERT_EQ(tool("-y --stats '" + path("two.y4m") + "' '" + path("two-out.y4m") + "'", &err), 0) << err;
  EXPECT_TRUE(slurp(path("two-out.y4m")) == slurp(path("two.y4m")));
  EXPECT_NE(err.find("over three frames at least): clip left as it came"), std::string::npos) << err;
}

// The demonstration clip's dots, of a 2-sample period across, are seen and filtered.
TEST_F(AutoCap, TheDemonstrationClipsDotsAreSeen) {
  ASSERT_EQ(tool("--demo '" + path("demo") + "' >/dev/null"), 0);
  const std::string out = path("measure.txt");
  ASSERT_EQ(tool("--measure '" + path("demo/demo-in.y4m") + "' >'" + out + "'"), 0);
  EXPECT_NE(slurp(out).find("suggested cap --max-change "), std::string::npos) << slurp(out);
}

TEST_F(AutoCap, MeasurePrintsTheFiguresAndWritesNothing) {
  const std::string out = path("measure.txt");
  ASSERT_EQ(tool("--measure '" + dotted_ + "' >'" + out + "'"), 0);
  const std::string dotted_text = slurp(out);
  EXPECT_EQ(dotted_text.rfind("dots 3.", 0), 0u) << dotted_text;
  EXPECT_NE(dotted_text.find("suggested cap --max-change "), std::string::npos) << dotted_text;
  ASSERT_EQ(tool("--measure - <'" + clean_ + "' >'" + out + "'"), 0);
  EXPECT_NE(slurp(out).find("leave the clip as it is"), std::string::npos) << slurp(out);
}

TEST_F(AutoCap, BadUsageIsRefused) {
  const char* cases[] = {
      "--measure '%s' '%s.out'",  // --measure writes nothing, so takes no OUTPUT
      "--max-change often '%s' '%s.out'",
      "--max-change auto --measure-frames 3 '%s' '%s.out'",
      "--max-change auto --measure-frames 1001 '%s' '%s.out'",
      "--plugin-output --max-change 4 '%s' '%s.out'",
      "--max-change auto --plugin-output '%s' '%s.out'",
  };
  for (const char* c : cases) {
    char args[1024];
    std::snprintf(args, sizeof args, c, dotted_.c_str(), dotted_.c_str());
    std::string err;
    EXPECT_EQ(tool(args, &err), 2) << args;
    EXPECT_EQ(err.rfind("veltrane: ", 0), 0u) << err;
    EXPECT_NE(std::ifstream(dotted_ + ".out").good(), true) << args;
  }
}

}  // namespace
