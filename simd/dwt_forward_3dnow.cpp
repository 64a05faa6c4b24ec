// One-level periodic Daubechies-4 analysis on 3DNow!: each step computes low-band value k in lane 0
// and detail value k in lane 1 of one multimedia register, since both read the same four samples.
//
// Compilers are dropping the 3DNow! intrinsics, so the whole kernel is one block of inline assembly.
// It is written with operands the compiler fills in, so that the same text assembles for 32-bit
// Linux, 32-bit Windows and x86-64. Every product and every sum is rounded to single precision in
// the order of the comments below; results therefore differ from the x87 kernel's by rounding.
#include <cstddef>
#include <cstdint>

#include "filter/d4_coefficients.h"

namespace {

// Two coefficients, one per lane, multiplied with the same sample.
struct alignas(8) lane_pair {
  float lane[2];
};

// Lane 0 holds the low-pass filter, lane 1 the detail filter; pair i multiplies sample 2k+i.
constexpr lane_pair FWD_PAIRS_3DNOW[4] = {
    {{D4_H0, D4_H3}},
    {{D4_H1, D4_NEG_H2}},
    {{D4_H2, D4_H1}},
    {{D4_H3, D4_NEG_H0}},
};

}  // namespace

// MMX is enabled for this function alone, so that the compiler accepts the multimedia registers as
// clobbers of the asm block on a 32-bit baseline that otherwise has no MMX; it generates no code of
// its own with it.
__attribute__((target("mmx"))) void dwt_forward_3dnow(const float* x, uint32_t n, float* out) {
  float* low = out;
  float* detail = out + n / 2;
  // Loop steps before the last one; at least one, since n is at least 4.
  const size_t steps = n / 2 - 1;
  size_t k;

  // mm4..mm7 hold the four pairs for the whole call. A step is
  //   s = x[2k]*F0 + x[2k+2]*F2;  s += x[2k+1]*F1;  s += x[2k+3]*F3
  // with every sample broadcast to both lanes first; lane 0 goes to low[k], lane 1 to detail[k].
  __asm__ volatile(
      "femms\n\t"
      "movq %[f0], %%mm4\n\t"
      "movq %[f1], %%mm5\n\t"
      "movq %[f2], %%mm6\n\t"
      "movq %[f3], %%mm7\n\t"
      "xor %[k], %[k]\n"
      "1:\n\t"
      "movd (%[x],%[k],8), %%mm0\n\t"
      "punpckldq %%mm0, %%mm0\n\t"
      "pfmul %%mm4, %%mm0\n\t"
      "movd 8(%[x],%[k],8), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm6, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movd 4(%[x],%[k],8), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm5, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movd 12(%[x],%[k],8), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm7, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movd %%mm0, (%[low],%[k],4)\n\t"
      "punpckhdq %%mm0, %%mm0\n\t"
      "movd %%mm0, (%[detail],%[k],4)\n\t"
      "inc %[k]\n\t"
      "cmp %[steps], %[k]\n\t"
      "jb 1b\n\t"
      // The last step wraps around: x[n-2], x[n-1], then x[0] and x[1] again, as the column is one
      // period of a periodic signal. Outside the loop, so the loop needs no modulo arithmetic.
      "movd (%[x],%[k],8), %%mm0\n\t"
      "punpckldq %%mm0, %%mm0\n\t"
      "pfmul %%mm4, %%mm0\n\t"
      "movd (%[x]), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm6, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movd 4(%[x],%[k],8), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm5, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movd 4(%[x]), %%mm1\n\t"
      "punpckldq %%mm1, %%mm1\n\t"
      "pfmul %%mm7, %%mm1\n\t"
      "pfadd %%mm1, %%mm0\n\t"
      "movd %%mm0, (%[low],%[k],4)\n\t"
      "punpckhdq %%mm0, %%mm0\n\t"
      "movd %%mm0, (%[detail],%[k],4)\n\t"
      // Leave the x87 register stack empty for the scalar code that follows.
      "femms"
      : [k] "=&r"(k)
      : [x] "r"(x), [low] "r"(low), [detail] "r"(detail), [steps] "rm"(steps), [f0] "m"(FWD_PAIRS_3DNOW[0]),
        [f1] "m"(FWD_PAIRS_3DNOW[1]), [f2] "m"(FWD_PAIRS_3DNOW[2]), [f3] "m"(FWD_PAIRS_3DNOW[3])
      : "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)",
        "st(6)", "st(7)", "memory", "cc");
}
