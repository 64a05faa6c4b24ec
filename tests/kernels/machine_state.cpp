/*
 * Asks CPUID which kernel variants can run, and reads, compares and sets the floating-point
 * control state around kernel calls. A test first passes through require_variant, then takes a
 * floating_point_state before the kernel and hands it to leaves_floating_point_state afterwards.
 * The two precision classes change only the precision field of the x87 control word and put the
 * saved word back when they go out of scope, so they must be nested like any scoped object.
 */
#include "tests/kernels/machine_state.h"

#include <cpuid.h>

#include <cstring>
#include <sstream>
#include <string>

#include "filter/kernels.h"
#include "tests/detect/processor_state.h"

namespace checker {

namespace {

constexpr uint16_t PRECISION_CONTROL = 0x0300;
constexpr uint16_t PRECISION_53_BITS = 0x0200;
constexpr uint16_t PRECISION_64_BITS = 0x0300;
// The tag word has two bits for each of the eight registers, and 11 means empty.
constexpr uint16_t ALL_REGISTERS_EMPTY = 0xffff;
constexpr uint16_t INVALID_OR_STACK_FAULT = 0x41;  // status word bits 0 and 6
// MXCSR bits 0 to 5 record the exceptions raised so far; every inexact sum sets one of them.
constexpr uint32_t MXCSR_CONTROLS = ~0x3fu;

std::string hex_text(uint32_t value) {
  std::ostringstream s;
  s << "0x" << std::hex << value;
  return s.str();
}

bool reports_sse() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (edx & (1u << 25)) != 0;
}

bool reports_3dnow() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid_max also finds out whether CPUID exists at all on a 32-bit processor.
  if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000001u) return false;
  __cpuid(0x80000001u, eax, ebx, ecx, edx);
  return (edx & 0x80000000u) != 0;
}

uint16_t x87_tag_word() {
  uint8_t environment[28];  // the 32-bit layout; the tag word is at byte 8
  // fnstenv masks every x87 exception afterwards; fldenv puts the saved control word back.
  __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment) : : "memory");
  uint16_t tags;
  std::memcpy(&tags, environment + 8, sizeof tags);
  return tags;
}

// Loads eight values, which needs every register of the stack, adds them and stores the sum; the
// status word tells whether the stack overflowed.
bool x87_stack_takes_eight_values() {
  // The values sum to 36, which is exact at every precision setting, so the result can be compared
  // with ==.
  static const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  float sum;
  uint16_t status;
  __asm__ volatile(
      "fnclex\n\t"
      "flds 0(%[v])\n\tflds 4(%[v])\n\tflds 8(%[v])\n\tflds 12(%[v])\n\t"
      "flds 16(%[v])\n\tflds 20(%[v])\n\tflds 24(%[v])\n\tflds 28(%[v])\n\t"
      "faddp\n\tfaddp\n\tfaddp\n\tfaddp\n\tfaddp\n\tfaddp\n\tfaddp\n\t"
      "fstps %[sum]\n\t"
      "fnstsw %[status]"
      : [sum] "=m"(sum), [status] "=m"(status)
      : [v] "r"(values), "m"(values)
      : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
  // The status flags are sticky and were cleared before the loads, so a fault at any step still
  // shows here. Seven additions and the popping store leave the stack empty again.
  return sum == 36.0f && (status & INVALID_OR_STACK_FAULT) == 0;
}

void set_precision(uint16_t* saved, uint16_t precision) {
  *saved = test::x87_control_word();
  // The field is cleared before the new value goes in: 0x037f with 53 bits wanted becomes 0x027f,
  // and the exception masks stay as they were.
  const uint16_t wanted = static_cast<uint16_t>((*saved & ~PRECISION_CONTROL) | precision);
  if (wanted != *saved) test::set_x87_control_word(wanted);
}

void restore_precision(uint16_t saved) {
  if (test::x87_control_word() != saved) test::set_x87_control_word(saved);
}

}  // namespace

bool processor_runs(int32_t variant) {
  switch (variant) {
    case VARIANT_FPU:
      return true;
    case VARIANT_SSE:
      return reports_sse();
    case VARIANT_3DNOW:
      return reports_3dnow();
    default:
      return false;
  }
}

void require_variant(int32_t variant) {
  const bool runs = processor_runs(variant);
  // With a processor model given, CPUID has to agree with it both ways: a variant that is missing
  // fails the test, and so does one the model should not have. FAIL returns, so the skip below is
  // reached only when the two agree or no model is given.
  if (const test::ExpectedProcessor* model = test::expected_processor()) {
    const bool expected = variant == VARIANT_FPU ? true : variant == VARIANT_SSE ? model->runs_sse : model->runs_3dnow;
    if (runs != expected) {
      FAIL() << "processor model " << model->label << (expected ? " must" : " must not")
             << " run these kernels, but CPUID says it does" << (runs ? "" : " not");
    }
  }
  if (!runs) GTEST_SKIP() << "this processor does not run these kernels";
}

FloatingPointState floating_point_state() {
  // MXCSR is read only where SSE exists, as the instruction is invalid elsewhere; the 0 used
  // instead compares equal before and after.
  return {test::x87_control_word(), x87_tag_word(), reports_sse() ? test::mxcsr() : 0u};
}

::testing::AssertionResult leaves_floating_point_state(const FloatingPointState& before) {
  const FloatingPointState after = floating_point_state();
  if (after.x87_control != before.x87_control) {
    return ::testing::AssertionFailure() << "x87 control word " << hex_text(before.x87_control) << " became "
                                         << hex_text(after.x87_control);
  }
  if ((after.mxcsr & MXCSR_CONTROLS) != (before.mxcsr & MXCSR_CONTROLS)) {
    return ::testing::AssertionFailure() << "MXCSR " << hex_text(before.mxcsr) << " became " << hex_text(after.mxcsr);
  }
  // Tested against an empty stack and not against `before`, so registers already in use before the
  // call are reported as well.
  if (after.x87_tags != ALL_REGISTERS_EMPTY) {
    return ::testing::AssertionFailure() << "x87 registers left in use: tag word " << hex_text(after.x87_tags);
  }
  // Comes last because it runs x87 instructions of its own, while `after` has to show the state as
  // the kernel left it.
  if (!x87_stack_takes_eight_values()) {
    return ::testing::AssertionFailure() << "the x87 register stack overflows on eight values";
  }
  return ::testing::AssertionSuccess();
}

#if defined(__i386__)
DoublePrecision::DoublePrecision() { set_precision(&saved_, PRECISION_53_BITS); }
DoublePrecision::~DoublePrecision() { restore_precision(saved_); }
#else
// Nothing is saved or restored in these builds, and saved_ keeps its 0.
DoublePrecision::DoublePrecision() = default;
DoublePrecision::~DoublePrecision() = default;
#endif

ExtendedPrecision::ExtendedPrecision() { set_precision(&saved_, PRECISION_64_BITS); }
ExtendedPrecision::~ExtendedPrecision() { restore_precision(saved_); }

}  // namespace checker
