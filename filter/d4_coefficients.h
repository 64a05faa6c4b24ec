// The Daubechies-4 filters as single-precision constants with fixed bit patterns.
#pragma once

#include <cstdint>

// A float with the given IEEE-754 bits, usable in constant expressions.
constexpr float float_from_bits(uint32_t bits) { return __builtin_bit_cast(float, bits); }

// The two filters stored one after the other: [0] is D4_LOW, [1] is D4_HIGH.
extern const float D4_FILTERS[2][4];

// {h0, h1, h2, h3}, the low-pass filter.
inline constexpr const float (&D4_LOW)[4] = D4_FILTERS[0];
// {h3, -h2, h1, -h0}, the detail filter; the negations are constants of their own.
inline constexpr const float (&D4_HIGH)[4] = D4_FILTERS[1];
