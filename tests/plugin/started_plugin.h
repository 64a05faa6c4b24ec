// Fixture: each test runs between func_init and func_exit, with a CountingHeap that sees every
// allocation of the plug-in, the work buffers included.
#pragma once

#include <gtest/gtest.h>

#include "plugin/plugin.h"
#include "tests/plugin/counting_heap.h"

namespace test {

class StartedPlugin : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(func_init(nullptr), 1); }  // func_init ignores its FILTER
  void TearDown() override {
    func_exit(nullptr);
    EXPECT_EQ(heap.outstanding(), 0u) << "blocks left after func_exit";
    EXPECT_EQ(heap.foreign_releases(), 0) << "releases of addresses the heap did not hand out";
  }

  CountingHeap heap;
};

// Both work-buffer blocks, as func_init leaves them.
constexpr size_t WORK_BUFFER_BLOCKS = 2;

}  // namespace test
