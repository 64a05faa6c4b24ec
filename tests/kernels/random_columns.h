// The random inputs of the transform checks, and the placements the calls cycle through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kernels/guarded_memory.h"
#include "tests/kernels/random_bits.h"

namespace checker {

// Three kinds, by r % 3: whole-numbered luma 0..4095 as column_filter loads it; fractional values
// from -2048 to 4096, as the later kernels of the chain see; and values of either sign over 48
// binades, where sums round the most.
std::vector<float> random_column(RandomBits& bits, uint32_t count, uint32_t r);
const char* random_kind(uint32_t r);

// Both ends against a guard page with the array's first element aligned as the page is, and arrays
// moved off that alignment with canaries between them and the guard page.
constexpr Placement PLACEMENTS[] = {{true, 0}, {false, 0}, {false, 1}, {true, 2}, {false, 3}};
constexpr uint32_t PLACEMENT_COUNT = sizeof PLACEMENTS / sizeof PLACEMENTS[0];

}  // namespace checker
