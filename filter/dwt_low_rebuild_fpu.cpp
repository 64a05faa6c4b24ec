#include "filter/d4_coefficients.h"
#include "filter/exact_product.h"
#include "filter/kernels.h"

// The column rebuilt from the low band alone (an all-zero detail band), delivered one sample later:
// out[i] is the rebuilt sample i-1, and out[0] the last one. Two terms per output, so their order of
// addition does not matter.
void dwt_low_rebuild_fpu(const float* low, uint32_t half, float* out) {
  const uint32_t n = 2 * half;
  const float* L = D4_LOW;  // h0, h1, h2, h3

  // The first and the last band coefficient meet at both ends of the column: those four outputs
  // are computed outside the loop.
  out[1] = static_cast<float>(exact_product(L[2], low[half - 1]) + exact_product(L[0], low[0]));
  out[2] = static_cast<float>(exact_product(L[3], low[half - 1]) + exact_product(L[1], low[0]));

  for (uint32_t m = 0; m + 2 < half; ++m) {
    out[2 * m + 3] = static_cast<float>(exact_product(L[2], low[m]) + exact_product(L[0], low[m + 1]));
    out[2 * m + 4] = static_cast<float>(exact_product(L[3], low[m]) + exact_product(L[1], low[m + 1]));
  }

  out[n - 1] = static_cast<float>(exact_product(L[0], low[half - 1]) + exact_product(L[2], low[half - 2]));
  out[0] = static_cast<float>(exact_product(L[1], low[half - 1]) + exact_product(L[3], low[half - 2]));
}
