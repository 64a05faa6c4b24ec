// One-level periodic Daubechies-4 synthesis on 3DNow!: each step computes samples 2k (lane 0) and
// 2k+1 (lane 1) of one multimedia register, since both read the same four band values.
//
// Compilers are dropping the 3DNow! intrinsics, so the whole kernel is one block of inline assembly.
// It is written with operands the compiler fills in, so that the same text assembles for 32-bit
// Linux, 32-bit Windows and x86-64. Every product and every sum is rounded to single precision in
// the order of the comments below; results therefore differ from the x87 kernel's by rounding.
#include <cstddef>
#include <cstdint>

#include "filter/d4_coefficients.h"

namespace {

// Two coefficients, one per lane, multiplied with the same band value.
struct alignas(8) lane_pair {
  float lane[2];
};

// Lane 0 builds the even sample, lane 1 the odd one. The pairs multiply low[k], low[k-1], high[k]
// and high[k-1], in this order.
constexpr lane_pair INV_PAIRS_3DNOW[4] = {
    {{D4_H0, D4_H1}},
    {{D4_H2, D4_H3}},
    {{D4_H3, D4_NEG_H2}},
    {{D4_H1, D4_NEG_H0}},
};

}  // namespace

// MMX is enabled for this function alone, so that the compiler accepts the multimedia registers as
// clobbers of the asm block on a 32-bit baseline that otherwise has no MMX; it generates no code of
// its own with it.
__attribute__((target("mmx"))) void dwt_inverse_3dnow(const float* low, const float* high, uint32_t half, float* out) {
  const size_t count = half;
  size_t k;

  // mm4..mm7 hold the four pairs for the whole call. A step is
  //   s = low[k]*I0 + high[k]*I2;  s += low[k-1]*I1;  s += high[k-1]*I3
  // with every band value broadcast to both lanes first, and both lanes stored at once.
  __asm__ volatile(
      "femms\n\t"
      "movq %[i0], %%mm4\n\t"
      "movq %[i1], %%mm5\n\t"
      "movq %[i2], %%mm6\n\t"
      "movq %[i3], %%mm7\n\t"
      // The first pair of samples wraps around: the predecessors of low[0] and high[0] are the last
      // values of the bands, as the column is one period of a periodic signal. Outside the loop, so
      // the loop needs no modulo arithmetic.
      "mov %[count], %[k]\n\t"
      "dec %[k]\n\t"
      "movd (%[low]), %%mm0\n\t"
      "punpckldq %%mm0, %%mm0\n\t"
      "pfmul %%mm4, %%mm0\n\t"
      "movd (%[high]), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm6, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movd (%[low],%[k],4), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm5, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movd (%[high],%[k],4), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm7, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movq %%mm0, (%[out])\n\t"
      // Steps 1..half-1; at least one, since half is at least 2.
      "mov $1, %[k]\n"
      "1:\n\t"
      "movd (%[low],%[k],4), %%mm0\n\t"
      "punpckldq %%mm0, %%mm0\n\t"
      "pfmul %%mm4, %%mm0\n\t"
      "movd (%[high],%[k],4), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm6, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movd -4(%[low],%[k],4), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm5, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movd -4(%[high],%[k],4), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm7, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movq %%mm0, (%[out],%[k],8)\n\t"
      "inc %[k]\n\t"
      "cmp %[count], %[k]\n\t"
      "jb 1b\n\t"
      // Leave the x87 register stack empty for the scalar code that follows.
      "femms"
      : [k] "=&r"(k)
      : [low] "r"(low), [high] "r"(high), [out] "r"(out), [count] "rm"(count), [i0] "m"(INV_PAIRS_3DNOW[0]),
        [i1] "m"(INV_PAIRS_3DNOW[1]), [i2] "m"(INV_PAIRS_3DNOW[2]), [i3] "m"(INV_PAIRS_3DNOW[3])
      : "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)",
        "st(6)", "st(7)", "memory", "cc");
}
