#include "tool/engine/tool_engine.h"

#ifdef VELTRANE_HAVE_AVX2
#include "simd/avx2_support.h"
#endif

namespace tool {

// Apart from the filling, so that a program that asks only this (veltrane.exe, which filters in
// Veltrane.auf) links none of the kernels.
const char* avx2_refusal() {
#ifdef VELTRANE_HAVE_AVX2
  return avx2_runs_here() ? nullptr : "this processor or its operating system does not run AVX2";
#else
  return "this build of veltrane has no AVX2 code";
#endif
}

}  // namespace tool
