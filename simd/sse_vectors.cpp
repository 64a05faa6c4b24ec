#include "simd/sse_vectors.h"

#include "filter/d4_coefficients.h"

namespace {

// The coefficients and the two stored negations, by their bits.
constexpr float H0 = float_from_bits(0x3ef746ea);
constexpr float H1 = float_from_bits(0x3f5625ef);
constexpr float H2 = float_from_bits(0x3e6585f8);
constexpr float H3 = float_from_bits(0xbe0483ee);
constexpr float NEG_H0 = float_from_bits(0xbef746ea);
constexpr float NEG_H2 = float_from_bits(0xbe6585f8);

}  // namespace

const float FWD_VECTORS_SSE[4][4] = {
    {H0, H0, NEG_H2, NEG_H2},
    {H1, H1, H3, H3},
    {H2, H2, NEG_H0, NEG_H0},
    {H3, H3, H1, H1},
};

const float INV_VECTORS_SSE[4][4] = {
    {H0, H1, H0, H1},
    {H2, H3, H2, H3},
    {H3, NEG_H2, H3, NEG_H2},
    {H1, NEG_H0, H1, NEG_H0},
};

const float ODD_VECTORS_SSE[4][4] = {
    {H0, H0, H0, H0},
    {H1, H1, H1, H1},
    {H2, H2, H2, H2},
    {H3, H3, H3, H3},
};

const uint32_t ABS_MASK_SSE[4] = {0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};
