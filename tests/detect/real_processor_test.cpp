// The detection and the selection on the processor the test runs on (VELTRANE_TEST_CPU names it).
#include <gtest/gtest.h>

#include "filter/kernels.h"
#include "simd/cpu_detect.h"
#include "tests/detect/processor_state.h"

namespace {

#define REQUIRE_KNOWN_PROCESSOR(p)                               \
  const test::ExpectedProcessor* p = test::expected_processor(); \
  if (p == nullptr) GTEST_SKIP() << "VELTRANE_TEST_CPU names no processor this test knows"

struct StateSnapshot {
  uintptr_t flags;
  uint16_t x87_control;
  uint32_t mxcsr;
};

StateSnapshot snapshot(bool with_mxcsr) {
  return {test::flags_register() & ~test::STATUS_FLAGS, test::x87_control_word(), with_mxcsr ? test::mxcsr() : 0u};
}

void expect_same_state(const StateSnapshot& before, const StateSnapshot& after) {
  EXPECT_EQ(after.flags, before.flags) << std::hex << "flags 0x" << before.flags << " became 0x" << after.flags;
  EXPECT_EQ(after.x87_control, before.x87_control)
      << std::hex << "x87 control word 0x" << before.x87_control << " became 0x" << after.x87_control;
  EXPECT_EQ(after.mxcsr, before.mxcsr) << std::hex << "MXCSR 0x" << before.mxcsr << " became 0x" << after.mxcsr;
}

TEST(RealProcessor, SelectionMatchesTheModel) {
  REQUIRE_KNOWN_PROCESSOR(p);
  SCOPED_TRACE(p->label);
  EXPECT_STREQ(variant_name(select_variant()), variant_name(p->selected));
  const int32_t reported = p->runs_sse ? VARIANT_SSE : p->selected;
  EXPECT_STREQ(variant_name(detect_variant()), variant_name(reported));
}

// Run with the ID flag as the thread has it and inverted, so that restoring the saved register is
// told apart from clearing or setting the flag; and with unusual control settings, so that a reset
// to the defaults is told apart from leaving them alone.
TEST(RealProcessor, SelectionLeavesFlagsAndControlWordsAsFound) {
  REQUIRE_KNOWN_PROCESSOR(p);
  const uint16_t thread_x87 = test::x87_control_word();
  const uint32_t thread_mxcsr = p->runs_sse ? test::mxcsr() : 0u;
  for (bool invert_id : {false, true}) {
    for (bool unusual_controls : {false, true}) {
      SCOPED_TRACE(testing::Message() << (invert_id ? "ID flag inverted" : "ID flag as found")
                                      << (unusual_controls ? ", unusual control words" : ""));
      const uintptr_t thread_flags = test::flags_register();
      if (invert_id) test::set_flags_register(thread_flags ^ test::ID_FLAG);
      if (unusual_controls) {
        test::set_x87_control_word(test::UNUSUAL_X87_CONTROL);
        if (p->runs_sse) test::set_mxcsr(test::UNUSUAL_MXCSR);
      }
      const StateSnapshot before = snapshot(p->runs_sse);
      const int32_t selected = select_variant();
      const StateSnapshot after = snapshot(p->runs_sse);
      test::set_x87_control_word(thread_x87);
      if (p->runs_sse) test::set_mxcsr(thread_mxcsr);
      test::set_flags_register(thread_flags);
      EXPECT_EQ(selected, p->selected);
      expect_same_state(before, after);
    }
  }
}

TEST(RealProcessor, VariantRunsHereMatchesTheModel) {
  REQUIRE_KNOWN_PROCESSOR(p);
  EXPECT_TRUE(variant_runs_here(VARIANT_FPU));
  EXPECT_EQ(variant_runs_here(VARIANT_SSE), p->runs_sse);
  EXPECT_EQ(variant_runs_here(VARIANT_3DNOW), p->runs_3dnow);
  EXPECT_FALSE(variant_runs_here(VARIANT_AUTOMATIC));
  EXPECT_FALSE(variant_runs_here(VARIANT_COUNT));
}

// The request is module state: every case ends back at the automatic choice.
class VariantRequest : public testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(request_variant(VARIANT_AUTOMATIC)); }
};

TEST_F(VariantRequest, NarrowsToARunnableVariantAndRefusesOthers) {
  REQUIRE_KNOWN_PROCESSOR(p);
  const bool runs[VARIANT_COUNT] = {true, p->runs_3dnow, p->runs_sse};
  for (int32_t variant = 0; variant < VARIANT_COUNT; ++variant) {
    SCOPED_TRACE(variant_name(variant));
    ASSERT_TRUE(request_variant(VARIANT_AUTOMATIC));
    EXPECT_EQ(request_variant(variant), runs[variant]);
    EXPECT_STREQ(variant_name(select_variant()), variant_name(runs[variant] ? variant : p->selected));
  }
  ASSERT_TRUE(request_variant(VARIANT_AUTOMATIC));
  EXPECT_EQ(select_variant(), p->selected);
}

TEST_F(VariantRequest, RefusedRequestKeepsTheEarlierOne) {
  REQUIRE_KNOWN_PROCESSOR(p);
  ASSERT_TRUE(request_variant(VARIANT_FPU));
  EXPECT_FALSE(request_variant(VARIANT_COUNT));
  EXPECT_FALSE(request_variant(-2));
  if (!p->runs_sse) {
    EXPECT_FALSE(request_variant(VARIANT_SSE));
  }
  if (!p->runs_3dnow) {
    EXPECT_FALSE(request_variant(VARIANT_3DNOW));
  }
  EXPECT_EQ(select_variant(), VARIANT_FPU);
  // Without a request the automatic choice is back.
  ASSERT_TRUE(request_variant(VARIANT_AUTOMATIC));
  EXPECT_EQ(select_variant(), p->selected);
}

}  // namespace
