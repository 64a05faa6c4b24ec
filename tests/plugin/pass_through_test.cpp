#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "filter/kernels.h"
#include "tests/plugin/counting_heap.h"
#include "tests/plugin/fake_host.h"
#include "tests/plugin/started_plugin.h"

namespace test {
namespace {

constexpr int32_t W = 64;
constexpr int32_t H = 32;

// A frame that passes through is handled (result 1) but not filtered: the images are not
// exchanged, ycp_temp is not written and the host's size is as it was.
::testing::AssertionResult passed_through(const FakeHost& host, int32_t result, const PIXEL_YC* edit) {
  if (result != 1) return ::testing::AssertionFailure() << "result " << result;
  if (host.info.ycp_edit != edit || host.info.ycp_temp != host.temp.data()) {
    return ::testing::AssertionFailure() << "images exchanged";
  }
  if (host.info.w != W || host.info.h != H) {
    return ::testing::AssertionFailure() << "size left at " << host.info.w << "x" << host.info.h;
  }
  return written_exactly(host.temp.data(), W, H, 0, 0);
}

class CacheSetUpResult : public StartedPlugin, public ::testing::WithParamInterface<int32_t> {};

TEST_P(CacheSetUpResult, OtherThanOneFetchesNothingAndPassesTheFrameThrough) {
  FakeHost host(W, H, 3);
  host.cache_result = GetParam();
  PIXEL_YC* const edit = host.edit.data();

  const int32_t result = host.process(1, W, H);

  EXPECT_EQ(host.calls, std::vector<ServiceCall>{cache_set_up(W, H)});
  EXPECT_TRUE(passed_through(host, result, edit));
}

INSTANTIATE_TEST_SUITE_P(Results, CacheSetUpResult, ::testing::Values(0, 2, -1));

// A neighbour the host has no image for, or whose copy the heap refuses: the frame passes through
// and the copy already made is released. Heap allocations 0 and 1 are the work buffers.
struct MissingCase {
  const char* name;
  int32_t frame;
  std::set<int32_t> missing;  // frames the cache returns null for
  int refused_allocation;     // -1: none
  std::vector<int32_t> fetched;
};

const MissingCase MISSING_CASES[] = {
    {"NoImageForThePrevious", 1, {0}, -1, {0}},
    {"NoImageForTheNext", 1, {2}, -1, {0, 2}},
    {"NoImageForTheFirstFramesNeighbour", 0, {1}, -1, {1}},
    {"NoImageForTheLastFramesNeighbour", 2, {1}, -1, {1}},
    {"NoHeapForThePreviousCopy", 1, {}, 2, {0}},
    {"NoHeapForTheNextCopy", 1, {}, 3, {0, 2}},
    {"NoHeapForTheFirstFramesCopy", 0, {}, 2, {1}},
};

class MissingNeighbour : public StartedPlugin, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingNeighbour, PassesTheFrameThroughAndKeepsNoCopy) {
  const MissingCase& c = GetParam();
  FakeHost host(W, H, 3);
  host.missing = c.missing;
  heap.refuse(c.refused_allocation);
  PIXEL_YC* const edit = host.edit.data();

  const int32_t result = host.process(c.frame, W, H);

  std::vector<ServiceCall> calls{cache_set_up(W, H)};
  for (int32_t n : c.fetched) calls.push_back(fetch(n));
  EXPECT_EQ(host.calls, calls);
  EXPECT_TRUE(passed_through(host, result, edit));
  EXPECT_EQ(heap.outstanding(), WORK_BUFFER_BLOCKS);
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingNeighbour, ::testing::ValuesIn(MISSING_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Without work lines a frame cannot be filtered; it passes through without a call to the host.
class WithoutWorkBuffers : public ::testing::Test {
 protected:
  void SetUp() override { func_exit(nullptr); }
  void TearDown() override { func_exit(nullptr); }

  void expect_pass_through() {
    ASSERT_EQ(line0, nullptr);
    FakeHost host(W, H, 3);
    PIXEL_YC* const edit = host.edit.data();
    const int32_t result = host.process(1, W, H);
    EXPECT_TRUE(host.calls.empty()) << "first call: " << host.calls.front();
    EXPECT_TRUE(passed_through(host, result, edit));
  }
};

TEST_F(WithoutWorkBuffers, NeverStartedPassesFramesThrough) { expect_pass_through(); }

TEST_F(WithoutWorkBuffers, StoppedPassesFramesThrough) {
  ASSERT_EQ(func_init(nullptr), 1);
  ASSERT_EQ(func_exit(nullptr), 1);
  expect_pass_through();
}

TEST_F(WithoutWorkBuffers, FailedStartPassesFramesThrough) {
  CountingHeap heap;
  heap.refuse(1);
  ASSERT_EQ(func_init(nullptr), 0);
  expect_pass_through();
}

}  // namespace
}  // namespace test
