#include "simd/cpu_detect.h"

#include "filter/kernels.h"
#include "simd/cpu_probe.h"

namespace {

constexpr uintptr_t ID_FLAG = 0x00200000;        // flags register bit 21
constexpr uint32_t LEAF1_EDX_SSE = 0x02000000;   // leaf 1, EDX bit 25
constexpr uint32_t EXT1_EDX_3DNOW = 0x80000000;  // leaf 0x80000001, EDX bit 31
constexpr uint32_t EXT_LEAF_MAX = 0x80000000;
constexpr uint32_t EXT_LEAF_FEATURES = 0x80000001;

int32_t requested_variant = VARIANT_AUTOMATIC;

// A processor without CPUID keeps the ID flag fixed; executing CPUID there would fault. Only the ID
// bit is compared: the arithmetic flags may differ between two reads.
bool id_flag_toggles(const cpu_probe& probe) {
  const uintptr_t first = probe.read_flags();
  probe.write_flags(first ^ ID_FLAG);
  const uintptr_t read_back = probe.read_flags();
  return ((first ^ read_back) & ID_FLAG) != 0;
}

bool reports_sse(const cpu_probe& probe) { return (probe.cpuid(1).edx & LEAF1_EDX_SSE) != 0; }

// Processors before the extended leaves answer leaf 0x80000000 with whatever they like (often the
// values of their highest basic leaf), so the highest extended leaf is compared unsigned.
bool reports_3dnow(const cpu_probe& probe) {
  if (probe.cpuid(EXT_LEAF_MAX).eax < EXT_LEAF_FEATURES) return false;
  return (probe.cpuid(EXT_LEAF_FEATURES).edx & EXT1_EDX_3DNOW) != 0;
}

// One feature question with the flags register saved before the ID-flag test and restored after.
bool processor_reports(const cpu_probe& probe, bool (*feature)(const cpu_probe&)) {
  const uintptr_t saved = probe.read_flags();
  const bool reported = id_flag_toggles(probe) && feature(probe);
  probe.write_flags(saved);
  return reported;
}

bool is_variant(int32_t v) { return v == VARIANT_FPU || v == VARIANT_3DNOW || v == VARIANT_SSE; }

}  // namespace

// A processor that reports SSE never reaches the extended leaves: SSE is preferred to 3DNow!.
int32_t detect_variant_using(const cpu_probe& probe) {
  const uintptr_t saved = probe.read_flags();
  int32_t variant = VARIANT_FPU;
  if (id_flag_toggles(probe)) {
    if (reports_sse(probe)) {
      variant = VARIANT_SSE;
    } else if (reports_3dnow(probe)) {
      variant = VARIANT_3DNOW;
    }
  }
  probe.write_flags(saved);
  return variant;
}

// Where the operating system cannot run SSE the scalar kernels take over, not 3DNow!: the processor
// was never asked about it.
int32_t select_variant_using(const cpu_probe& probe, bool (*os_runs_sse)(), int32_t requested) {
  int32_t variant = detect_variant_using(probe);
  if (variant == VARIANT_SSE && !os_runs_sse()) variant = VARIANT_FPU;
  if (requested != VARIANT_AUTOMATIC && variant_runs_using(requested, probe, os_runs_sse)) {
    variant = requested;
  }
  return variant;
}

bool variant_runs_using(int32_t variant, const cpu_probe& probe, bool (*os_runs_sse)()) {
  switch (variant) {
    case VARIANT_FPU:
      return true;
    case VARIANT_SSE:
      return processor_reports(probe, reports_sse) && os_runs_sse();
    case VARIANT_3DNOW:
      return processor_reports(probe, reports_3dnow);
    default:
      return false;
  }
}

int32_t detect_variant() { return detect_variant_using(hardware_cpu_probe); }

int32_t select_variant() { return select_variant_using(hardware_cpu_probe, os_supports_sse, requested_variant); }

bool variant_runs_here(int32_t variant) { return variant_runs_using(variant, hardware_cpu_probe, os_supports_sse); }

bool request_variant(int32_t variant) {
  if (variant != VARIANT_AUTOMATIC && !(is_variant(variant) && variant_runs_here(variant))) return false;
  requested_variant = variant;
  return true;
}
