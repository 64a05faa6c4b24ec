// The kernel variants by the names the checker's tests carry: fpu, 3dnow, sse.
#pragma once

#include <cstdint>

#include "filter/kernels.h"

namespace checker {

constexpr int32_t ALL_VARIANTS[] = {VARIANT_FPU, VARIANT_3DNOW, VARIANT_SSE};

inline const char* variant_label(int32_t variant) {
  switch (variant) {
    case VARIANT_FPU:
      return "fpu";
    case VARIANT_3DNOW:
      return "3dnow";
    case VARIANT_SSE:
      return "sse";
  }
  return "unknown";
}

}  // namespace checker
