// Memory accesses the SSE kernels share, written as single instructions. For the *_sse.cpp sources
// only: the helpers have internal linkage (an unnamed namespace), so each SSE source gets its own
// copy and the linker can never hand an SSE-compiled copy to code that must run without SSE.
#pragma once

#include <xmmintrin.h>

namespace {

// A 16-byte load without alignment, always as one movups: left to itself the compiler splits it into
// two 8-byte halves for the older processors the i686 builds tune for.
inline __m128 load_unaligned(const float* p) {
  __m128 v;
  __asm__("movups %1, %0" : "=x"(v) : "m"(*reinterpret_cast<const float(*)[4]>(p)));
  return v;
}

// A 16-byte store without alignment, always as one movups, for the same reason.
inline void store_unaligned(float* p, __m128 v) {
  __asm__("movups %1, %0" : "=m"(*reinterpret_cast<float(*)[4]>(p)) : "x"(v));
}

// {p[0], p[0], p[1], p[1]} from one 8-byte load (movlps). movlps keeps the register's upper lanes,
// so it waits for whatever last wrote the register, often the previous step's sum, which would chain
// every step of the loop to the one before it; clearing the register first with xorps, which a
// processor knows depends on nothing, breaks that chain. The upper lanes are never read.
inline __m128 load_pair_doubled(const float* p) {
  __m128 v;
  __asm__("xorps %0, %0\n\tmovlps %1, %0\n\tunpcklps %0, %0" : "=x"(v) : "m"(*reinterpret_cast<const float(*)[2]>(p)));
  return v;
}

}  // namespace
