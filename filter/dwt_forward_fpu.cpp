#include "filter/d4_coefficients.h"
#include "filter/exact_product.h"
#include "filter/kernels.h"

// The order of additions of each output is part of the result; the loop and the wrap-around step add
// in different orders on purpose.
void dwt_forward_fpu(const float* x, uint32_t n, float* out) {
  const uint32_t half = n / 2;
  float* low = out;
  float* detail = out + half;
  const float* L = D4_LOW;   // h0, h1, h2, h3
  const float* H = D4_HIGH;  // h3, -h2, h1, -h0

  for (uint32_t k = 0; k + 1 < half; ++k) {
    const float* s = x + 2 * k;
    low[k] = static_cast<float>(((exact_product(L[3], s[3]) + exact_product(L[1], s[1])) + exact_product(L[2], s[2])) +
                                exact_product(L[0], s[0]));
    detail[k] =
        static_cast<float>(((exact_product(H[3], s[3]) + exact_product(H[1], s[1])) + exact_product(H[0], s[0])) +
                           exact_product(H[2], s[2]));
  }

  // The last pair of outputs reads the first two samples again: the column is one period of a
  // periodic signal. Kept outside the loop so the loop needs no modulo arithmetic.
  low[half - 1] =
      static_cast<float>(((exact_product(L[1], x[n - 1]) + exact_product(L[3], x[1])) + exact_product(L[2], x[0])) +
                         exact_product(L[0], x[n - 2]));
  detail[half - 1] =
      static_cast<float>(((exact_product(H[1], x[n - 1]) + exact_product(H[0], x[n - 2])) + exact_product(H[3], x[1])) +
                         exact_product(H[2], x[0]));
}
