#include "simd/cpu_probe.h"

// Each access is its own asm statement; the detection only ever compares the ID bit of what it reads,
// so the arithmetic flags that compiled code between two statements may change do not matter.
namespace {

uintptr_t read_flags_register() {
  uintptr_t flags;
#if defined(__x86_64__)
  // pushfq would overwrite the red zone below the stack pointer, which compiled code may be using.
  __asm__ volatile(
      "lea -128(%%rsp), %%rsp\n\t"
      "pushfq\n\t"
      "popq %0\n\t"
      "lea 128(%%rsp), %%rsp"
      : "=r"(flags));
#else
  __asm__ volatile(
      "pushfl\n\t"
      "popl %0"
      : "=r"(flags));
#endif
  return flags;
}

void write_flags_register(uintptr_t flags) {
#if defined(__x86_64__)
  __asm__ volatile(
      "lea -128(%%rsp), %%rsp\n\t"
      "pushq %0\n\t"
      "popfq\n\t"
      "lea 128(%%rsp), %%rsp"
      :
      : "r"(flags)
      : "cc");
#else
  __asm__ volatile(
      "pushl %0\n\t"
      "popfl"
      :
      : "r"(flags)
      : "cc");
#endif
}

cpuid_result execute_cpuid(uint32_t leaf) {
  cpuid_result r;
  __asm__ volatile("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(0u));
  return r;
}

}  // namespace

const cpu_probe hardware_cpu_probe = {read_flags_register, write_flags_register, execute_cpuid};
