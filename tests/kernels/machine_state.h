// The processor as the kernel checker sees it: which kernel variants it runs, asked of CPUID here and
// not of the code under test, and the floating-point state that every kernel must leave as it found it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace checker {

// Whether this processor runs the variant's instructions: always for VARIANT_FPU, CPUID leaf 1 EDX
// bit 25 for VARIANT_SSE (the systems the checker runs on enable SSE wherever the processor has it),
// leaf 0x80000001 EDX bit 31 for VARIANT_3DNOW.
bool processor_runs(int32_t variant);

// Skips the current test where the processor lacks the variant, and fails it instead where the
// processor model the test is registered for (VELTRANE_TEST_CPU) says it must have it: a checker that
// skipped every case on the wrong processor would pass a model untested.
void require_variant(int32_t variant);

// x87 control word and tag word, and MXCSR where SSE runs.
struct FloatingPointState {
  uint16_t x87_control;
  uint16_t x87_tags;
  uint32_t mxcsr;
};
FloatingPointState floating_point_state();

// What a kernel must leave: the control words it found and an empty x87 register stack, on which
// eight values then load and add without a stack fault (the 3DNow! kernels share those registers).
::testing::AssertionResult leaves_floating_point_state(const FloatingPointState& before);

// The models compute in double precision on whatever unit the build uses for doubles. On the x87
// unit that is double precision only with the precision control at 53 bits, which this sets for
// its lifetime, whatever the library under test set at load; elsewhere it does nothing.
class DoublePrecision {
 public:
  DoublePrecision();
  ~DoublePrecision();
  DoublePrecision(const DoublePrecision&) = delete;
  DoublePrecision& operator=(const DoublePrecision&) = delete;

 private:
  uint16_t saved_ = 0;
};

// The same at 64 bits, for evaluating a sum as an x87 unit left at extended precision would.
class ExtendedPrecision {
 public:
  ExtendedPrecision();
  ~ExtendedPrecision();
  ExtendedPrecision(const ExtendedPrecision&) = delete;
  ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

 private:
  uint16_t saved_ = 0;
};

}  // namespace checker
