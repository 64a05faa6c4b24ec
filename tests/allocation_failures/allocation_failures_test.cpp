// The built program when the heap refuses a block: every allocation of a run, from the first in main
// to the last, is made to fail in turn (tests/allocation_failures/failing_allocator.cpp), once or from
// then on, at several thread counts. Whatever fails, the program may not abort or hang, and what it
// leaves is what its promises allow: exit 0 with exactly the output of an undisturbed run, or exit 3
// with a one-line message and whole frames that begin that output. Written from the command line's
// outside facts only: YUV4MPEG2, the exit status and the message's shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "shell_fixture.h"

namespace {

using tool_test::Result;

constexpr int WIDTH = 64;
constexpr int HEIGHT = 32;
constexpr int FRAMES = 4;
const std::string HEADER = "YUV4MPEG2 W64 H32 F25:1 Ip A1:1 C420jpeg\n";
constexpr size_t FRAME_BYTES = 6 + WIDTH * HEIGHT * 3 / 2;

// Luma noise over the video range, so that the filter finds dots, and flat chroma.
std::string noise_clip() {
  std::string clip = HEADER;
  uint32_t state = 2024;
  for (int f = 0; f < FRAMES; ++f) {
    clip += "FRAME\n";
    for (int i = 0; i < WIDTH * HEIGHT; ++i) {
      state = state * 1664525u + 1013904223u;
      clip += static_cast<char>(16 + (state >> 24) % 220);
    }
    clip += std::string(WIDTH * HEIGHT / 2, '\x80');
  }
  return clip;
}

// Whether output is nothing at all, or the reference cut after its header or after a whole frame.
bool whole_frames_of(const std::string& output, const std::string& reference) {
  if (output.empty()) return true;
  if (output.size() < HEADER.size() || (output.size() - HEADER.size()) % FRAME_BYTES != 0) return false;
  return reference.compare(0, output.size(), output) == 0;
}

// What the program says when the plug-in's start finds no memory for its work buffers.
const std::string WORK_BUFFERS_REFUSED = "veltrane: out of memory: the plug-in could not allocate its work buffers\n";

bool one_message_line(const std::string& err) {
  return err.rfind("veltrane: ", 0) == 0 && err.find('\n') == err.size() - 1;
}

struct Sweep {
  const char* name;
  int threads;
  bool later_too;  // every allocation from the chosen one on fails, not that one alone
};
void PrintTo(const Sweep& c, std::ostream* os) { *os << c.name; }

class AllocationFailures : public tool_test::ShellFixture, public ::testing::WithParamInterface<Sweep> {};

// The sweep ends once a few runs in a row never reached the allocation chosen: the threads' start
// order moves the last allocations a little from run to run.
TEST_P(AllocationFailures, LeaveTheWholeOutputOrWholeFrames) {
#ifndef VELTRANE_FAILING_ALLOCATOR
  GTEST_SKIP() << "the sanitizers' heap cannot be replaced by a preloaded one";
#else
  const Sweep& c = GetParam();
  write_file("in.y4m", noise_clip());
  const std::string program = std::string(VELTRANE_TOOL) + " --threads " + std::to_string(c.threads) + " --quiet";
  const Result plain = shell(program + " in.y4m reference.y4m");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string reference = read_file("reference.y4m");
  ASSERT_EQ(reference.size(), HEADER.size() + FRAMES * FRAME_BYTES);

  int reached = 0;
  int missed_in_a_row = 0;
  bool work_buffers_named = false;
  for (int n = 1; missed_in_a_row < 3 && n <= 10000; ++n) {
    const std::string index = std::to_string(n);
    // A hang is what the time limit is for; it measures nothing.
    const Result run =
        shell("rm -f out.y4m report\ntimeout -k 5 60 env LD_PRELOAD='" VELTRANE_FAILING_ALLOCATOR
              "' VELTRANE_FAIL_ALLOCATION=" +
              index + (c.later_too ? "+" : "") + " VELTRANE_ALLOCATION_REPORT=report " + program + " in.y4m out.y4m");
    const bool came = read_file("report") == "failed " + index + "\n";
    reached += came ? 1 : 0;
    missed_in_a_row = came ? 0 : missed_in_a_row + 1;
    const std::string out = read_file("out.y4m");
    const std::string at = "allocation " + index + (came ? "" : " (never reached)") + ": status " +
                           std::to_string(run.status) + ", " + run.err;
    if (run.status == 124 || run.status == 128 + 9) {
      ADD_FAILURE() << "hangs at " << at;
    } else if (run.status == 0) {
      EXPECT_TRUE(out == reference) << "exit status 0 with other output (" << out.size() << " bytes) at " << at;
      EXPECT_EQ(run.err, "") << at;
    } else if (run.status == 3) {
      EXPECT_TRUE(one_message_line(run.err)) << at;
      work_buffers_named |= run.err == WORK_BUFFERS_REFUSED;
      EXPECT_TRUE(whole_frames_of(out, reference)) << "not whole frames (" << out.size() << " bytes) at " << at;
    } else {
      ADD_FAILURE() << (run.status == 128 + 6 ? "aborts" : "unexpected exit") << " at " << at;
    }
  }
  EXPECT_GT(reached, 20) << "the heap was not replaced";
  // With one thread the plug-in filters, and its start is among the allocations refused. (Where every
  // later one is refused too, the message itself finds no memory, and "out of memory" is all it says.)
  if (c.threads == 1 && !c.later_too) {
    EXPECT_TRUE(work_buffers_named) << "no run said: " << WORK_BUFFERS_REFUSED;
  }
#endif
}

class BeforeMain : public tool_test::ShellFixture {};

// The program asks the heap for nothing before main, where a refusal could only abort it: with every
// allocation refused up to main, it runs as it would, and none was asked for. The tool that reads
// video files links FFmpeg's shared libraries, which allocate as they are loaded: there a refusal
// must still leave the run as it would be, which is what can be asked of the program.
TEST_F(BeforeMain, NothingIsAllocated) {
#ifndef VELTRANE_FAILING_ALLOCATOR
  GTEST_SKIP() << "the sanitizers' heap cannot be replaced by a preloaded one";
#else
  write_file("in.y4m", noise_clip());
  for (const char* args : {"--version", "--help", "--info", "--quiet -y in.y4m out.y4m", "--bogus"}) {
    const std::string program = std::string(VELTRANE_TOOL) + " " + args + " > /dev/null";
    const Result plain = shell(program);
    const Result refused = shell("rm -f report\nenv LD_PRELOAD='" VELTRANE_FAILING_ALLOCATOR
                                 "' VELTRANE_FAIL_BEFORE_MAIN=1 VELTRANE_ALLOCATION_REPORT=report " +
                                 program);
    EXPECT_EQ(refused.status, plain.status) << args << ": " << refused.err;
    EXPECT_EQ(refused.err, plain.err) << args;
#ifndef VELTRANE_LINKS_MEDIA_LIBRARIES
    EXPECT_EQ(read_file("report"), "") << args;
#endif
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    ThreadCounts, AllocationFailures,
    ::testing::Values(Sweep{"one_thread_once", 1, false}, Sweep{"one_thread_from_then_on", 1, true},
                      Sweep{"two_threads_once", 2, false}, Sweep{"two_threads_from_then_on", 2, true},
                      Sweep{"four_threads_once", 4, false}, Sweep{"four_threads_from_then_on", 4, true},
                      Sweep{"fifteen_threads_once", 15, false}, Sweep{"fifteen_threads_from_then_on", 15, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
