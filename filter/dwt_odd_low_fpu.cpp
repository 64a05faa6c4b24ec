#include "filter/d4_coefficients.h"
#include "filter/exact_product.h"
#include "filter/kernels.h"

// The low band of the column moved one sample earlier: D4_LOW applied at every odd position. Writes
// out[0..n/2-1] only; no detail band is computed.
void dwt_odd_low_fpu(const float* x, uint32_t n, float* out) {
  const uint32_t half = n / 2;
  const float* L = D4_LOW;  // h0, h1, h2, h3

  for (uint32_t j = 0; j + 2 < half; ++j) {
    const float* s = x + 2 * j;
    out[j] = static_cast<float>(((exact_product(L[3], s[4]) + exact_product(L[1], s[2])) + exact_product(L[0], s[1])) +
                                exact_product(L[2], s[3]));
  }

  // The last two outputs reach past the end of the column to its first samples.
  out[half - 2] =
      static_cast<float>(((exact_product(L[1], x[n - 2]) + exact_product(L[0], x[n - 3])) + exact_product(L[3], x[0])) +
                         exact_product(L[2], x[n - 1]));
  out[half - 1] =
      static_cast<float>(((exact_product(L[3], x[2]) + exact_product(L[1], x[0])) + exact_product(L[2], x[1])) +
                         exact_product(L[0], x[n - 1]));
}
