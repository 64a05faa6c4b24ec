/*
 * Starts and stops the plug-in through func_init and func_exit while a counting heap stands in for
 * its allocator, and checks which blocks are held at each point. The fixture stops the plug-in
 * before and after every test, so each one begins without work buffers and must end with no block
 * outstanding. One test also runs frames through a fake host between start and stop.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filter/kernels.h"
#include "simd/cpu_detect.h"
#include "tests/plugin/counting_heap.h"
#include "tests/plugin/fake_host.h"

namespace test {
namespace {

bool aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { func_exit(nullptr); }
  void TearDown() override {
    func_exit(nullptr);
    EXPECT_EQ(heap.outstanding(), 0u);
    EXPECT_EQ(heap.foreign_releases(), 0) << "releases of addresses the heap did not hand out";
  }
  // As a member it is built before SetUp and destroyed after TearDown, so both func_exit calls
  // there still release through it.
  CountingHeap heap;
};

TEST_F(Lifecycle, StartAllocatesTheAlignedWorkBuffersAndStopReleasesThem) {
  ASSERT_EQ(func_init(nullptr), 1);

  // Three lines of 480 floats plus 15 bytes of slack; three slots of four floats plus the same.
  EXPECT_EQ(heap.requests(), (std::vector<size_t>{5775, 63}));
  ASSERT_EQ(heap.outstanding(), 2u);

  const void* lines = heap.block_of(line0);
  ASSERT_NE(lines, nullptr);
  EXPECT_TRUE(aligned16(line0));
  EXPECT_LE(reinterpret_cast<const char*>(line0) - static_cast<const char*>(lines), 15);
  EXPECT_EQ(line1, line0 + 480);
  EXPECT_EQ(line2, line0 + 960);
  // The last float of the third line ends 5760 bytes after line0; with the largest shift of 15
  // that is exactly the block's 5775 bytes.
  EXPECT_EQ(heap.block_of(line2 + 479), lines);

  const void* slots = heap.block_of(broadcast_slot_a);
  ASSERT_NE(slots, nullptr);
  EXPECT_NE(slots, lines);
  EXPECT_TRUE(aligned16(broadcast_slot_a));
  EXPECT_EQ(broadcast_slot_b, broadcast_slot_a + 4);
  EXPECT_EQ(broadcast_slot_c, broadcast_slot_a + 8);
  EXPECT_EQ(heap.block_of(broadcast_slot_c + 3), slots);

  EXPECT_EQ(func_exit(nullptr), 1);
  EXPECT_EQ(heap.outstanding(), 0u);
  EXPECT_EQ(line0, nullptr);
  EXPECT_EQ(broadcast_slot_a, nullptr);
}

TEST_F(Lifecycle, StartSelectsTheKernelVariantFirst) {
  cpu_variant = -1;
  heap.refuse(0);  // the selection does not depend on the heap
  func_init(nullptr);
  EXPECT_EQ(cpu_variant, select_variant());
}

TEST_F(Lifecycle, RepeatedStartsAndStopsLeaveNothingBehind) {
  FakeHost host(64, 32, 4);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(func_init(nullptr), 1);
    for (int32_t frame = 0; frame < 4; ++frame) {
      ASSERT_EQ(host.process(frame, 64, 32), 1);
      // A return of 1 is not enough, since a frame passed through unfiltered also gives 1; the
      // swapped image pointers show that filtering ran.
      ASSERT_EQ(host.info.ycp_edit, host.temp.data()) << "round " << round << ", frame " << frame << " not filtered";
      EXPECT_EQ(heap.outstanding(), 2u) << "round " << round << ", frame " << frame;
    }
    EXPECT_EQ(func_exit(nullptr), 1);
    EXPECT_EQ(heap.outstanding(), 0u) << "round " << round;
  }
}

TEST_F(Lifecycle, StartingAgainWithoutStopKeepsOneSetOfBuffers) {
  ASSERT_EQ(func_init(nullptr), 1);
  ASSERT_EQ(func_init(nullptr), 1);
  EXPECT_EQ(heap.outstanding(), 2u);
}

// Either block refused: the start fails, holding nothing; a later start can still succeed.
class RefusedStart : public Lifecycle, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedStart, ReportsFailureAndHoldsNothing) {
  // Lines are requested first, so 1 refuses the slots after the lines were granted, and those must
  // be given back. Numbering continues across starts, so the retry below is past the refused
  // number.
  heap.refuse(GetParam());
  EXPECT_EQ(func_init(nullptr), 0);
  EXPECT_EQ(heap.outstanding(), 0u);
  EXPECT_EQ(line0, nullptr);
  EXPECT_EQ(broadcast_slot_a, nullptr);

  EXPECT_EQ(func_init(nullptr), 1);
  EXPECT_NE(line0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Blocks, RefusedStart, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "LineBlock" : "SlotBlock"; });

}  // namespace
}  // namespace test
