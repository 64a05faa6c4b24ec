// Which kernel variant this processor and operating system can run.
#pragma once

#include <cstdint>

// The variant the processor reports, by CPUID alone: SSE first, then 3DNow!, then x87.
int32_t detect_variant();

// True when an SSE instruction runs here without a fault.
bool os_supports_sse();

// The start-up selection: detect_variant(), and VARIANT_FPU instead of VARIANT_SSE where the
// operating system cannot run SSE. A variant requested with request_variant() then replaces the
// result.
int32_t select_variant();

// For our own tools, never the plug-in: narrowing the selection to one named variant, so that
// benchmarks and tests can reach each variant the processor runs.
constexpr int32_t VARIANT_AUTOMATIC = -1;

// Whether this processor and operating system can run the variant: x87 always; SSE when CPUID
// reports it and the operating system runs it; 3DNow! when CPUID reports it, SSE or not.
bool variant_runs_here(int32_t variant);

// Narrows every later select_variant() to the variant, or returns to the automatic choice with
// VARIANT_AUTOMATIC (the default). Returns false, and keeps the earlier request, for a variant this
// processor cannot run or a value that names none.
bool request_variant(int32_t variant);

// "fpu", "sse" or "3dnow"; "unknown" for any other value.
const char* variant_name(int32_t variant);

// The variant of a name variant_name() gives, in any letter case; -1 for anything else.
int32_t variant_from_name(const char* name);
