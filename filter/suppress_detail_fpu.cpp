#include <cstdint>
#include <cstring>

#include "filter/kernels.h"

namespace {

// Exact sign tests: a zero of either sign is neither of the same nor of the opposite sign as anything.
bool same_sign(float p, float q) { return (p > 0.0f && q > 0.0f) || (p < 0.0f && q < 0.0f); }
bool opposite_signs(float p, float q) { return (p > 0.0f && q < 0.0f) || (p < 0.0f && q > 0.0f); }

// |p - q| with the difference formed in double precision and rounded once to single precision.
// Passing through the bit pattern makes the rounding happen even where the compiler would keep the
// difference in a wider x87 register.
float rounded_distance(float p, float q) {
  const float difference = static_cast<float>(static_cast<double>(p) - static_cast<double>(q));
  uint32_t bits;
  std::memcpy(&bits, &difference, sizeof bits);
  bits &= 0x7fffffffu;
  float magnitude;
  std::memcpy(&magnitude, &bits, sizeof magnitude);
  return magnitude;
}

// The window of five coefficients from p0 (the tested one) to p4, four places away. The conditions
// run in this order and the first that fails decides; signs before magnitudes.
bool alternating_and_close(float p0, float p1, float p2, float p3, float p4, float a, float b, float c) {
  return same_sign(p0, p4) && rounded_distance(p0, p4) < a &&       //
         same_sign(p0, p2) && rounded_distance(p0, p2) < b &&       //
         opposite_signs(p0, p1) && rounded_distance(p0, p1) < c &&  //
         opposite_signs(p0, p3);
}

}  // namespace

// Zeroes short alternating runs in the detail band line[count..2*count-1]. Both tests read only the
// entry values and write their zeros into the copy in line0, so a zero set at one position never
// changes the outcome at another.
void suppress_detail_fpu(uint32_t count, float* line, float a, float b, float c) {
  float* detail = line + count;
  float* scratch = line0;
  std::memcpy(scratch, detail, count * sizeof(float));

  for (uint32_t k = 0; k + 4 < count; ++k) {
    const float* d = detail + k;
    if (alternating_and_close(d[0], d[1], d[2], d[3], d[4], a, b, c)) scratch[k] = 0.0f;
  }
  for (uint32_t j = 4; j < count; ++j) {
    const float* d = detail + j;
    if (alternating_and_close(d[0], d[-1], d[-2], d[-3], d[-4], a, b, c)) scratch[j] = 0.0f;
  }

  std::memcpy(detail, scratch, count * sizeof(float));
}
