// What the SSE kernel tests need of the processor: whether it reports SSE, and a fixture that skips a
// test where it does not, so that a processor without SSE never reaches an SSE instruction.
#pragma once

#include <cpuid.h>
#include <gtest/gtest.h>

namespace sse_test {

// CPUID leaf 1, EDX bit 25. Enough for these tests: the operating systems they run on (Linux, Wine
// on Linux) enable SSE wherever the processor has it.
inline bool processor_has_sse() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (edx & (1u << 25)) != 0;
}

class SseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!processor_has_sse()) GTEST_SKIP() << "this processor reports no SSE";
  }
};

}  // namespace sse_test
