// The built program with the AVX2 cleaner on and off (--kernels avx2): the same bytes out whichever
// computes the candidates, --info naming what does, and the requests it cannot meet refused. Whether the engine
// can run here is read from what Linux reports, /proc/cpuinfo listing avx2 only where the processor
// has it and the system saves its registers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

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

// Every way of computing the SSE kernels' results gives the plug-in's bytes: the AVX2 cleaner on
// several threads and on one, the kernels a column at a time, the automatic choice.
TEST_F(Engine, EveryWayOfComputingTheSseBitsWritesTheSameStream) {
  struct Clip {
    const char* size;
    const char* pix_fmt;
  };
  std::vector<std::string> runs = {"--threads 4 --kernels sse", "--threads 4 --kernels auto"};
  if (linux_lists_avx2()) {
    runs.insert(runs.end(), {"--threads 4 --kernels avx2", "--threads 1 --kernels avx2", "--threads 3 --kernels AVX2"});
  }
  for (const Clip& clip : {Clip{"720x480", "yuv420p"}, Clip{"349x97", "yuv422p10le"}, Clip{"9x480", "gray"}}) {
    SCOPED_TRACE(std::string(clip.size) + " " + clip.pix_fmt);
    make_clip("in.y4m", clip.size, clip.pix_fmt);
    const Result plugin =
        veltrane("--plugin-output --quiet -y --threads 1 --kernels sse --th2d 10 --th3d 0 in.y4m plugin.y4m");
    ASSERT_EQ(plugin.status, 0) << plugin.err;
    const std::string expected = read_file("plugin.y4m");
    for (const std::string& how : runs) {
      SCOPED_TRACE(how);
      const Result run = veltrane("--plugin-output --quiet -y --th2d 10 --th3d 0 " + how + " in.y4m out.y4m");
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(read_file("out.y4m") == expected) << "the output differs from the plug-in's";
    }
    EXPECT_NE(read_file("in.y4m"), expected) << "the clip must have replaced samples to compare";
  }
}

// The AVX2 engine's decisions at the thresholds' ends and between, on 8-bit clips of both ranges and
// a deeper one: the plug-in's bytes, and those of the SSE kernels on several threads.
TEST_F(Engine, TheAvx2EngineWritesThePluginsBytesAtEveryThreshold) {
  if (!linux_lists_avx2()) GTEST_SKIP() << "this processor or its operating system does not run AVX2";
  struct Clip {
    const char* size;
    const char* pix_fmt;
    const char* range;
  };
  const char* const thresholds[] = {"--th2d 0 --th3d 0", "--th2d 100 --th3d 100", "--th2d 3 --th3d 100",
                                    "--th2d 100 --th3d 2"};
  for (const Clip& clip :
       {Clip{"720x480", "yuv420p", "tv"}, Clip{"353x288", "yuv420p", "pc"}, Clip{"100x60", "yuv444p12le", "tv"}}) {
    SCOPED_TRACE(std::string(clip.size) + " " + clip.pix_fmt + " " + clip.range);
    const Result made = shell(std::string(FFMPEG) + " -nostdin -v error -y -f lavfi -i testsrc2=size=" + clip.size +
                              ":rate=25,noise=alls=40:allf=t -frames:v 5 -pix_fmt " + clip.pix_fmt + " -color_range " +
                              clip.range + " -strict -1 -f yuv4mpegpipe in.y4m");
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* t : thresholds) {
      SCOPED_TRACE(t);
      const Result plugin = veltrane("--quiet -y --threads 1 --kernels sse " + std::string(t) + " in.y4m plugin.y4m");
      ASSERT_EQ(plugin.status, 0) << plugin.err;
      const std::string expected = read_file("plugin.y4m");
      for (const char* how : {"--threads 3 --kernels sse", "--threads 3 --kernels avx2"}) {
        const Result run = veltrane("--quiet -y " + std::string(how) + " " + t + " in.y4m out.y4m");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(read_file("out.y4m") == expected) << how << ": the output differs from the plug-in's";
      }
    }
  }
}

// The kernels line names the variant whose bits the run gives, the engine line what computes them:
// one thread runs the plug-in, with its own kernels, unless avx2 is asked for.
TEST_F(Engine, InfoNamesWhatComputesTheCandidates) {
  struct Case {
    const char* args;
    std::string kernels, engine;
  };
  const std::string automatic = linux_lists_avx2() ? "avx2" : "sse";
  std::vector<Case> cases = {{"--threads 4", "sse", automatic},
                             {"--threads 4 --kernels sse", "sse", "sse"},
                             {"--threads 1", "sse", "sse"},
                             {"--threads 1 --kernels sse", "sse", "sse"},
                             {"--threads 4 --kernels fpu", "fpu", "fpu"}};
  if (linux_lists_avx2()) {
    cases.push_back({"--threads 4 --kernels avx2", "sse", "avx2"});
    cases.push_back({"--threads 1 --kernels avx2", "sse", "avx2"});
  }
  for (const Case& c : cases) {
    const Result info = veltrane(std::string(c.args) + " --info");
    ASSERT_EQ(info.status, 0) << c.args << ": " << info.err;
    EXPECT_NE(info.out.find("\nkernels: " + c.kernels + "\nengine: " + c.engine + "\n"), std::string::npos)
        << c.args << ":\n"
        << info.out;
  }
}

// --engine is gone; its users are told what took its place, whatever they asked of it.
TEST_F(Engine, TheOldOptionNamesItsSuccessor) {
  make_clip("in.y4m", "32x16", "yuv420p");
  for (const char* args : {"--engine avx2 --info", "--engine=sse in.y4m out.y4m", "--engine"}) {
    const Result run = veltrane(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.err, "veltrane: --engine is gone: use --kernels avx2 or --kernels sse\n") << args;
  }
}

TEST_F(Engine, RefusesWhatItCannotRun) {
  struct Case {
    const char* args;
    const char* command;  // beside the arguments; null: both --info and a filter run
    std::string message;
  };
  std::vector<Case> cases = {
      {"--kernels mmx", nullptr, "veltrane: unknown kernel variant 'mmx' (choose auto, fpu, sse, 3dnow or avx2)\n"},
  };
  if (linux_lists_avx2()) {
    cases.push_back({"--kernels avx2", " --demo demo",
                     "veltrane: --demo runs the plug-in itself, which has no AVX2 code: --kernels sse\n"});
  } else {
    cases.push_back(
        {"--kernels avx2", nullptr, "veltrane: this processor or its operating system does not run AVX2\n"});
  }
  make_clip("in.y4m", "32x16", "yuv420p");
  for (const Case& c : cases) {
    std::vector<std::string> commands = {" --info", " in.y4m out.y4m"};
    if (c.command != nullptr) commands = {c.command};
    for (const std::string& command : commands) {
      const Result run = veltrane(std::string(c.args) + command);
      EXPECT_EQ(run.status, 2) << c.args << command;
      EXPECT_EQ(run.err, c.message) << c.args << command;
    }
  }
}

}  // namespace
