// Arithmetic shared by the x87 kernels: products of two floats are exact in double precision, and
// partial sums stay in double precision until the output is stored.
#pragma once

// The exact product of a coefficient and a sample.
inline double exact_product(float coefficient, float value) {
  return static_cast<double>(coefficient) * static_cast<double>(value);
}
