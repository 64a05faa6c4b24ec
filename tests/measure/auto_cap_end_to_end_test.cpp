// --max-change auto and --measure through the built program, on YUV4MPEG2 clips made here: a clean
// clip (a still picture with a moving band) and the same with NTSC dot crawl of 3 levels added
// (227.5 cycles per 858 samples across, a quarter cycle back each row, half a cycle each frame).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int W = 352;
constexpr int H = 240;
constexpr int FRAMES = 16;

std::string make_clip(const std::string& path, double dots) {
  std::ofstream out(path, std::ios::binary);
  out << "YUV4MPEG2 W" << W << " H" << H << " F30000:1001 It A10:11 C420jpeg\n";
  for (int f = 0; f < FRAMES; ++f) {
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
    std::string err;
    // The second run writes over the first one's output.
    ASSERT_EQ(tool("-y --max-change auto " + input + " '" + path("out.y4m") + "'", &err), 0) << err;
    EXPECT_TRUE(slurp(path("out.y4m")) == slurp(clean_)) << input;
    EXPECT_NE(err.find("left as it came"), std::string::npos) << err;
  }
}

TEST_F(AutoCap, DottedClipIsCappedAtTheMeasuredCapFromAFileAndFromAPipe) {
  std::string err;
  ASSERT_EQ(tool("--max-change auto --stats '" + dotted_ + "' '" + path("file.y4m") + "'", &err), 0) << err;
  // 1.5 times the 3 levels, rounded.
  EXPECT_NE(err.find("cap 5"), std::string::npos) << err;
  EXPECT_NE(err.find("stats: " + std::to_string(FRAMES) + " frames"), std::string::npos) << err;
  // The cap, and the still-area stage with it; --still off leaves the plug-in's output capped.
  ASSERT_EQ(tool("--max-change 5 --still on '" + dotted_ + "' '" + path("fixed.y4m") + "'"), 0);
  EXPECT_TRUE(slurp(path("file.y4m")) == slurp(path("fixed.y4m")));
  ASSERT_EQ(tool("--max-change auto --still off '" + dotted_ + "' '" + path("still-off.y4m") + "'"), 0);
  ASSERT_EQ(tool("-y --max-change 5 '" + dotted_ + "' '" + path("fixed.y4m") + "'"), 0);
  EXPECT_TRUE(slurp(path("still-off.y4m")) == slurp(path("fixed.y4m")));
  EXPECT_FALSE(slurp(path("still-off.y4m")) == slurp(path("file.y4m")))
      << "the still part of the clip must have been settled, to compare";
  // The pipe's look-ahead window smaller than the clip and larger than it.
  for (const char* window : {"6", "100"}) {
    ASSERT_EQ(tool(std::string("--max-change auto --measure-frames ") + window + " - <'" + dotted_ + "' >'" +
                   path("pipe.y4m") + "'"),
              0);
    ASSERT_EQ(tool(std::string("-y --max-change auto --measure-frames ") + window + " '" + dotted_ + "' '" +
                   path("file2.y4m") + "'"),
              0);
    EXPECT_TRUE(slurp(path("pipe.y4m")) == slurp(path("file2.y4m"))) << window;
  }
  EXPECT_FALSE(slurp(path("file.y4m")) == slurp(dotted_));
}

TEST_F(AutoCap, MeasurePrintsTheFiguresAndWritesNothing) {
  const std::string out = path("measure.txt");
  ASSERT_EQ(tool("--measure '" + dotted_ + "' >'" + out + "'"), 0);
  const std::string dotted_text = slurp(out);
  EXPECT_EQ(dotted_text.rfind("dots 3.", 0), 0u) << dotted_text;
  EXPECT_NE(dotted_text.find("--max-change 5"), std::string::npos) << dotted_text;
  ASSERT_EQ(tool("--measure - <'" + clean_ + "' >'" + out + "'"), 0);
  EXPECT_NE(slurp(out).find("leave the clip as it is"), std::string::npos) << slurp(out);
}

TEST_F(AutoCap, BadUsageIsRefused) {
  const char* cases[] = {
      "--measure '%s' '%s.out'",  // --measure writes nothing, so takes no OUTPUT
      "--max-change often '%s' '%s.out'",
      "--max-change auto --measure-frames 3 '%s' '%s.out'",
      "--max-change auto --measure-frames 1001 '%s' '%s.out'",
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
