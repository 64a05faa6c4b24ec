#include "filter/d4_coefficients.h"
#include "filter/exact_product.h"
#include "filter/kernels.h"

void dwt_inverse_fpu(const float* low, const float* high, uint32_t half, float* out) {
  const float* L = D4_LOW;   // h0, h1, h2, h3
  const float* H = D4_HIGH;  // h3, -h2, h1, -h0

  // The first pair of samples takes the last coefficients of both bands as its predecessors, so it
  // is computed before the loop, which then needs no modulo arithmetic.
  out[0] = static_cast<float>(
      ((exact_product(L[0], low[0]) + exact_product(L[1], high[half - 1])) + exact_product(L[2], low[half - 1])) +
      exact_product(L[3], high[0]));
  out[1] = static_cast<float>(
      ((exact_product(L[1], low[0]) + exact_product(H[3], high[half - 1])) + exact_product(L[3], low[half - 1])) +
      exact_product(H[1], high[0]));

  for (uint32_t k = 1; k < half; ++k) {
    out[2 * k] = static_cast<float>(
        ((exact_product(L[3], high[k]) + exact_product(L[0], low[k])) + exact_product(L[1], high[k - 1])) +
        exact_product(L[2], low[k - 1]));
    out[2 * k + 1] = static_cast<float>(
        ((exact_product(H[1], high[k]) + exact_product(L[1], low[k])) + exact_product(H[3], high[k - 1])) +
        exact_product(L[3], low[k - 1]));
  }
}
