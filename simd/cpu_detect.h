// Which kernel variant this processor and operating system can run.
#pragma once

#include <cstdint>

// The variant the processor reports, by CPUID alone: SSE first, then 3DNow!, then x87.
int32_t detect_variant();

// True when an SSE instruction runs here without a fault.
bool os_supports_sse();

// The start-up selection: detect_variant(), and VARIANT_FPU instead of VARIANT_SSE where the
// operating system cannot run SSE.
int32_t select_variant();
