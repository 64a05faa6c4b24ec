/*
 * Maps variant numbers to names and back through one table, so both directions agree.
 */
#include <cctype>
#include <cstddef>

#include "filter/kernels.h"
#include "simd/cpu_detect.h"

namespace {

struct variant_named {
  int32_t variant;
  const char* name;
};
constexpr variant_named VARIANT_NAMES[] = {
    {VARIANT_FPU, "fpu"},
    {VARIANT_SSE, "sse"},
    {VARIANT_3DNOW, "3dnow"},
};

// Ignores case in `given` alone, so table names must be lowercase.
bool same_name(const char* given, const char* name) {
  for (; *given && *name; ++given, ++name) {
    if (std::tolower(static_cast<unsigned char>(*given)) != *name) return false;
  }
  // Both must end together: "ss" against "sse" stops at '\0' against 'e' and fails.
  return *given == *name;
}

}  // namespace

const char* variant_name(int32_t variant) {
  for (const variant_named& v : VARIANT_NAMES) {
    if (v.variant == variant) return v.name;
  }
  return "unknown";
}

// Null, empty and unlisted names give -1.
int32_t variant_from_name(const char* name) {
  if (name == nullptr) return -1;
  for (const variant_named& v : VARIANT_NAMES) {
    if (same_name(name, v.name)) return v.variant;
  }
  return -1;
}
