// Whether this processor runs 3DNow!, asked of CPUID directly, so that a test never executes a 3DNow!
// instruction on a processor without it and skips instead.
#pragma once

#include <cpuid.h>
#include <gtest/gtest.h>

namespace test {

inline bool has_3dnow() {
  unsigned eax, ebx, ecx, edx;
  // __get_cpuid_max also checks that CPUID exists at all on a 32-bit processor.
  if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000001u) return false;
  __cpuid(0x80000001u, eax, ebx, ecx, edx);
  return (edx >> 31) & 1u;
}

// A fixture for tests that run 3DNow! code: reported as skipped where the processor has none.
class ThreeDNowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_3dnow()) GTEST_SKIP() << "this processor has no 3DNow!";
  }
};

}  // namespace test
