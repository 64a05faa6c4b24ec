// Many starts and stops of the plug-in, with frames in between: every block it takes is given back.
// The counting heap sees the plug-in's own blocks directly; in the sanitizer build the leak checker
// also sees the real heap behind the plug-in and the stand-in host when the program ends.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/stand_in_host.h"
#include "plugin/plugin.h"
#include "tests/plugin/counting_heap.h"
#include "tests/plugin/fake_host.h"

namespace reliability {
namespace {

constexpr int CYCLES = 10000;
// A frame is filtered in every this many cycles, so that the neighbour copies come and go too.
constexpr int FRAME_EVERY = 100;

constexpr int32_t W = 40;
constexpr int32_t H = 30;
constexpr int32_t AREA_W = 48;
constexpr int32_t AREA_H = 30;

// Both work-buffer blocks.
constexpr size_t WORK_BUFFER_BLOCKS = 2;

TEST(StartStopCycle, EveryStartTakesTwoBlocksAndEveryStopGivesThemBack) {
  test::CountingHeap heap;
  test::FakeHost host(AREA_W, AREA_H, 3, {1});
  size_t requests = 0;
  for (int cycle = 0; cycle < CYCLES; ++cycle) {
    ASSERT_EQ(func_init(nullptr), 1) << "cycle " << cycle;
    ASSERT_EQ(heap.outstanding(), WORK_BUFFER_BLOCKS) << "cycle " << cycle;
    requests += WORK_BUFFER_BLOCKS;
    if (cycle % FRAME_EVERY == 0) {
      const int32_t frame = cycle / FRAME_EVERY % 3;
      ASSERT_EQ(host.process(frame, W, H), 1) << "cycle " << cycle;
      ASSERT_EQ(host.info.ycp_edit, host.temp.data()) << "cycle " << cycle << ": frame not filtered";
      requests += frame == 1 ? 2 : 1;  // the middle frame has two neighbours to copy
      ASSERT_EQ(heap.outstanding(), WORK_BUFFER_BLOCKS) << "cycle " << cycle << ": neighbour copies left";
    }
    ASSERT_EQ(func_exit(nullptr), 1) << "cycle " << cycle;
    ASSERT_EQ(heap.outstanding(), 0u) << "cycle " << cycle;
  }
  EXPECT_EQ(heap.requests().size(), requests) << "allocations beyond the work buffers and neighbour copies";
  EXPECT_EQ(heap.foreign_releases(), 0);
}

// Stops that come without a start, and starts without a stop, hold at most one set of buffers.
TEST(StartStopCycle, UnpairedStartsAndStopsHoldAtMostOneSet) {
  test::CountingHeap heap;
  for (int cycle = 0; cycle < CYCLES / 10; ++cycle) {
    ASSERT_EQ(func_exit(nullptr), 1);
    ASSERT_EQ(func_init(nullptr), 1);
    ASSERT_EQ(func_init(nullptr), 1);
    ASSERT_EQ(heap.outstanding(), WORK_BUFFER_BLOCKS) << "cycle " << cycle;
  }
  func_exit(nullptr);
  func_exit(nullptr);
  EXPECT_EQ(heap.outstanding(), 0u);
  EXPECT_EQ(heap.foreign_releases(), 0);
}

// The whole run as the tool makes it, again and again, on the ordinary heap: a host made, the filter
// started, a short clip filtered, the filter stopped and the host gone. Whatever a round leaves
// behind accumulates for the leak checker at the end of the program.
TEST(StartStopCycle, WholeHostRunsOnTheOrdinaryHeap) {
  constexpr int ROUNDS = 500;
  constexpr int32_t FRAMES = 3;
  for (int round = 0; round < ROUNDS; ++round) {
    host::StandInHost filter_host(host::PluginModule::linked(), AREA_W, AREA_H, W, H);
    ASSERT_TRUE(filter_host.start()) << "round " << round;
    int32_t filtered = 0;
    for (int32_t n = 0; n < FRAMES; ++n) {
      const std::vector<PIXEL_YC> picture = test::dotted_image(AREA_W, AREA_H, n == 1);
      std::copy(picture.begin(), picture.end(), filter_host.input_slot());
      filter_host.push_input();
      if (n + 1 == FRAMES) filter_host.end_input();
      while (filter_host.can_process()) {
        ASSERT_EQ(filter_host.process(nullptr), 1) << "round " << round;
        ++filtered;
      }
    }
    ASSERT_EQ(filtered, FRAMES);
    if (round % 2 == 0) {
      ASSERT_TRUE(filter_host.stop());
    }  // otherwise the host's destructor stops the filter
  }
}

}  // namespace
}  // namespace reliability
