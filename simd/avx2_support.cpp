#include "simd/avx2_support.h"

namespace {

constexpr uint32_t LEAF1_ECX_OSXSAVE = 1u << 27;
constexpr uint32_t LEAF1_ECX_AVX = 1u << 28;
constexpr uint32_t LEAF7_EBX_AVX2 = 1u << 5;
constexpr uint64_t XCR0_SSE_AND_AVX_STATE = 0x6;  // bit 1 XMM registers, bit 2 upper halves of YMM

uint64_t read_hardware_xcr0() {
  uint32_t low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0u));
  return static_cast<uint64_t>(high) << 32 | low;
}

}  // namespace

bool avx2_runs_using(const cpu_probe& probe, xcr0_reader xcr0) {
  // Leaf 7 exists only where leaf 0 says so; above the highest leaf a processor answers with another
  // leaf's values.
  if (probe.cpuid(0).eax < 7) return false;
  const uint32_t leaf1_ecx = probe.cpuid(1).ecx;
  if ((leaf1_ecx & LEAF1_ECX_OSXSAVE) == 0 || (leaf1_ecx & LEAF1_ECX_AVX) == 0) return false;
  if ((xcr0() & XCR0_SSE_AND_AVX_STATE) != XCR0_SSE_AND_AVX_STATE) return false;
  return (probe.cpuid(7).ebx & LEAF7_EBX_AVX2) != 0;
}

bool avx2_runs_here() {
  static const bool runs = avx2_runs_using(hardware_cpu_probe, read_hardware_xcr0);
  return runs;
}
