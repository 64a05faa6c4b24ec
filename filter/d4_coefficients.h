// The Daubechies-4 coefficients as single-precision constants with fixed bit patterns: the one place
// where those patterns are written. Every kernel of every variant takes its coefficients from here.
#pragma once

#include <cstdint>

// A float with the given IEEE-754 bits, usable in constant expressions.
constexpr float float_from_bits(uint32_t bits) { return __builtin_bit_cast(float, bits); }

// The single-precision numbers nearest to (1+sqrt3)/(4sqrt2), (3+sqrt3)/(4sqrt2), (3-sqrt3)/(4sqrt2) and
// (1-sqrt3)/(4sqrt2), written as bits so that no decimal conversion can move them.
constexpr float D4_H0 = float_from_bits(0x3ef746ea);
constexpr float D4_H1 = float_from_bits(0x3f5625ef);
constexpr float D4_H2 = float_from_bits(0x3e6585f8);
constexpr float D4_H3 = float_from_bits(0xbe0483ee);

// -h0 and -h2, which the detail filter stores as constants of their own. Negation flips the sign bit
// alone, so they are exact.
constexpr float D4_NEG_H0 = -D4_H0;
constexpr float D4_NEG_H2 = -D4_H2;

// The two filters stored one after the other, for the scalar kernels: [0] is D4_LOW, [1] is D4_HIGH.
extern const float D4_FILTERS[2][4];

// {h0, h1, h2, h3}, the low-pass filter.
inline constexpr const float (&D4_LOW)[4] = D4_FILTERS[0];
// {h3, -h2, h1, -h0}, the detail filter.
inline constexpr const float (&D4_HIGH)[4] = D4_FILTERS[1];
