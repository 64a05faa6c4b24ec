// The processor as the detection sees it: the flags register and CPUID, reached through a small
// table of entry points so that the same detection code can be run against a described processor.
#pragma once

#include <cstdint>

struct cpuid_result {
  uint32_t eax, ebx, ecx, edx;
};

struct cpu_probe {
  uintptr_t (*read_flags)();
  void (*write_flags)(uintptr_t flags);
  cpuid_result (*cpuid)(uint32_t leaf);  // subleaf 0
};

// This processor.
extern const cpu_probe hardware_cpu_probe;

// detect_variant(), select_variant() and variant_runs_here() with the processor, the operating
// system's SSE test and the requested variant given; the public functions pass hardware_cpu_probe,
// os_supports_sse and the current request.
int32_t detect_variant_using(const cpu_probe& probe);
int32_t select_variant_using(const cpu_probe& probe, bool (*os_runs_sse)(), int32_t requested);
bool variant_runs_using(int32_t variant, const cpu_probe& probe, bool (*os_runs_sse)());
