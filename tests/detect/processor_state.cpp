/*
 * Reads and writes the flags register, the x87 control word and MXCSR with inline assembly, so
 * that tests can set unusual values and compare the state around a call. It also maps the label in
 * VELTRANE_TEST_CPU to the results expected of that processor.
 */
#include "tests/detect/processor_state.h"

#include <cstdlib>
#include <cstring>

#include "filter/kernels.h"

namespace test {

uintptr_t flags_register() {
  uintptr_t flags;
#if defined(__x86_64__)
  // The System V ABI lets x86-64 code keep data in the 128 bytes below the stack pointer, so the
  // pointer skips them before the push. lea does this without changing any flag.
  __asm__ volatile("lea -128(%%rsp), %%rsp\n\tpushfq\n\tpopq %0\n\tlea 128(%%rsp), %%rsp" : "=r"(flags));
#else
  __asm__ volatile("pushfl\n\tpopl %0" : "=r"(flags));
#endif
  return flags;
}

void set_flags_register(uintptr_t flags) {
#if defined(__x86_64__)
  // An add after popfq would overwrite the status flags just loaded; lea leaves them alone.
  __asm__ volatile("lea -128(%%rsp), %%rsp\n\tpushq %0\n\tpopfq\n\tlea 128(%%rsp), %%rsp" : : "r"(flags) : "cc");
#else
  __asm__ volatile("pushl %0\n\tpopfl" : : "r"(flags) : "cc");
#endif
}

uint16_t x87_control_word() {
  uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}

void set_x87_control_word(uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control)); }

uint32_t mxcsr() {
  uint32_t value;
  __asm__ volatile("stmxcsr %0" : "=m"(value));
  return value;
}

void set_mxcsr(uint32_t value) { __asm__ volatile("ldmxcsr %0" : : "m"(value)); }

const ExpectedProcessor* expected_processor() {
  // The host is an AMD EPYC: SSE, no 3DNow!; Wine runs on it.
  static const ExpectedProcessor PROCESSORS[] = {
      {"pentium2", VARIANT_FPU, false, false},
      {"pentium3", VARIANT_SSE, true, false},
      {"athlon", VARIANT_SSE, true, true},
      {"athlon-nosse", VARIANT_3DNOW, false, true},
      {"pentium2-3dnow", VARIANT_3DNOW, false, true},
      {"host", VARIANT_SSE, true, false},
      {"wine", VARIANT_SSE, true, false},
  };
  const char* label = std::getenv("VELTRANE_TEST_CPU");
  if (label == nullptr) return nullptr;
  // The table is static, so the returned pointer stays valid.
  for (const ExpectedProcessor& p : PROCESSORS) {
    if (std::strcmp(p.label, label) == 0) return &p;
  }
  return nullptr;
}

}  // namespace test
