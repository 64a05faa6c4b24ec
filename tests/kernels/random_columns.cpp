/*
 * Fills a column with random values of the kind that r % 3 selects, and names that kind. The two
 * switches must list the kinds in the same order, or messages would name the wrong inputs.
 */
#include "tests/kernels/random_columns.h"

namespace checker {

std::vector<float> random_column(RandomBits& bits, uint32_t count, uint32_t r) {
  std::vector<float> v(count);
  for (float& f : v) {
    switch (r % 3) {
      case 0:
        f = static_cast<float>(bits.below(4096));
        break;
      case 1:
        f = static_cast<float>(-2048.0 + 6144.0 * bits.below(1u << 24) / 16777216.0);
        break;
      default:
        f = bits.in_binade(bits.coin(), static_cast<int>(bits.below(48)) - 24);
        break;
    }
  }
  return v;
}

const char* random_kind(uint32_t r) {
  switch (r % 3) {
    case 0:
      return "luma";
    case 1:
      return "fractional";
    default:
      return "wide";
  }
}

}  // namespace checker
