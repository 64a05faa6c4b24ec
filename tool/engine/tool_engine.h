// The tool's column engine (filter/column_engine.h), filled once at start and then passed by hand to
// whatever filters on planes: the threaded run, the benchmarks.
#pragma once

#include <cstdint>

#include "filter/column_engine.h"

namespace tool {

// Why the eight-column AVX2 cleaner cannot run here: this build has none, or this processor or its
// operating system does not run AVX2. Null where it can.
const char* avx2_refusal();

// The engine for the kernel variant, in rising order: kernel_table's fpu entries; then, under
// VARIANT_3DNOW, its 3dnow entries; under VARIANT_SSE its sse entries with the SSE suppression that
// writes back with ordinary stores (suppress_detail_sse_cached: the same bits); and then, with avx2,
// the eight-column cleaner, which gives the SSE kernels' bits. avx2 needs VARIANT_SSE and
// avx2_refusal() null; the choice of --kernels makes sure of both.
column_engine fill_column_engine(int32_t variant, bool avx2);

}  // namespace tool
