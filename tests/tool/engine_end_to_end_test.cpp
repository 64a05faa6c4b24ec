// The built program with the AVX2 engine on and off: the same bytes out whichever computes the
// candidates, --info naming what does, and the requests it cannot meet refused. Whether the engine
// can run here is read from what Linux reports, /proc/cpuinfo listing avx2 only where the processor
// has it and the system saves its registers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

using tool_test::Result;

bool linux_lists_avx2() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word == "avx2") return true;
    }
    return false;
  }
  return false;
}

class Engine : public tool_test::ShellFixture {
 protected:
  Result veltrane(const std::string& args) const { return shell(std::string(VELTRANE_TOOL) + " " + args); }

  // A moving picture with dots and noise, wide enough for many blocks of columns and a part block.
  void make_clip(const std::string& name, const std::string& size, const std::string& pix_fmt) const {
    const Result made =
        shell(std::string(FFMPEG) + " -nostdin -v error -y -f lavfi -i testsrc2=size=" + size +
              ":rate=25,noise=alls=30:allf=t -frames:v 6 -pix_fmt " + pix_fmt + " -strict -1 -f yuv4mpegpipe " + name);
    ASSERT_EQ(made.status, 0) << made.err;
  }
};

// Every way of running the SSE kernels gives the plug-in's bytes: the engine, the kernels a column at
// a time, the automatic choice, and one thread, which runs the plug-in itself.
TEST_F(Engine, OnAndOffWriteTheSameStream) {
  struct Clip {
    const char* size;
    const char* pix_fmt;
  };
  for (const Clip& clip : {Clip{"720x480", "yuv420p"}, Clip{"349x97", "yuv422p10le"}, Clip{"9x480", "gray"}}) {
    SCOPED_TRACE(std::string(clip.size) + " " + clip.pix_fmt);
    make_clip("in.y4m", clip.size, clip.pix_fmt);
    const Result plugin =
        veltrane("--plugin-output --quiet -y --threads 1 --kernels sse --th2d 10 --th3d 0 in.y4m plugin.y4m");
    ASSERT_EQ(plugin.status, 0) << plugin.err;
    const std::string expected = read_file("plugin.y4m");
    for (const char* engine : {"sse", "auto", "avx2"}) {
      if (std::string(engine) == "avx2" && !linux_lists_avx2()) continue;
      SCOPED_TRACE(std::string("--engine ") + engine);
      const Result run =
          veltrane(std::string("--plugin-output --quiet -y --threads 4 --kernels sse --th2d 10 --th3d 0 --engine ") +
                   engine + " in.y4m out.y4m");
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(read_file("out.y4m") == expected) << "the output differs from the plug-in's";
    }
    EXPECT_NE(read_file("in.y4m"), expected) << "the clip must have replaced samples to compare";
  }
}

TEST_F(Engine, InfoNamesWhatComputesTheCandidates) {
  struct Case {
    const char* args;
    std::string engine;
  };
  const std::string automatic = linux_lists_avx2() ? "avx2" : "sse";
  for (const Case& c : {Case{"--kernels sse", automatic}, Case{"--kernels sse --engine sse", "sse"},
                        Case{"--kernels sse --threads 1", "sse"}, Case{"--kernels fpu", "none"},
                        Case{"--kernels fpu --engine sse", "none"}}) {
    const Result info = veltrane(std::string(c.args) + " --info");
    ASSERT_EQ(info.status, 0) << c.args << ": " << info.err;
    EXPECT_NE(info.out.find("\nkernels: "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nengine: " + c.engine + "\n"), std::string::npos) << c.args << ":\n" << info.out;
  }
}

TEST_F(Engine, RefusesWhatItCannotRun) {
  struct Case {
    const char* args;
    std::string message;
  };
  std::vector<Case> cases = {
      {"--engine mmx", "veltrane: unknown engine 'mmx' (choose auto, avx2 or sse)\n"},
  };
  if (linux_lists_avx2()) {
    cases.push_back({"--kernels fpu --engine avx2",
                     "veltrane: the AVX2 engine computes the SSE kernels' results: it needs --kernels sse\n"});
    cases.push_back({"--threads 1 --engine avx2",
                     "veltrane: the AVX2 engine runs in the threaded run: --threads 1 runs the plug-in itself\n"});
  } else {
    cases.push_back({"--engine avx2", "veltrane: this processor or its operating system does not run AVX2\n"});
  }
  make_clip("in.y4m", "32x16", "yuv420p");
  for (const Case& c : cases) {
    for (const std::string& command : {std::string(" --info"), std::string(" in.y4m out.y4m")}) {
      const Result run = veltrane(std::string(c.args) + command);
      EXPECT_EQ(run.status, 2) << c.args << command;
      EXPECT_EQ(run.err, c.message) << c.args << command;
    }
  }
  const Result missing = veltrane("--engine");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "veltrane: --engine needs a value\n");
}

}  // namespace
