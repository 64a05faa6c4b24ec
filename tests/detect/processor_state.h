// The calling thread's processor state that the detection must leave as it found it, read and written
// here independently of the code under test.
#pragma once

#include <cstdint>

namespace test {

constexpr uintptr_t ID_FLAG = 0x00200000;
// CF, PF, AF, ZF, SF and OF: every arithmetic instruction rewrites them, so no two reads from
// compiled code can be expected to agree on them.
constexpr uintptr_t STATUS_FLAGS = 0x000008d5;

uintptr_t flags_register();
void set_flags_register(uintptr_t flags);

uint16_t x87_control_word();
void set_x87_control_word(uint16_t control);

// Only where SSE runs.
uint32_t mxcsr();
void set_mxcsr(uint32_t value);

// Valid settings that differ from the ones a thread starts with (0x037f and 0x1f80), so that a reset
// to those shows: 53-bit precision with rounding toward zero, and rounding toward zero for SSE.
constexpr uint16_t UNUSUAL_X87_CONTROL = 0x0e7f;
constexpr uint32_t UNUSUAL_MXCSR = 0x7f80;

// What this processor is expected to run, from VELTRANE_TEST_CPU; null when the variable names no
// known processor.
struct ExpectedProcessor {
  const char* label;
  int32_t selected;
  bool runs_sse;
  bool runs_3dnow;
};
const ExpectedProcessor* expected_processor();

}  // namespace test
