/*
 * Defines the SSE kernels' constant vectors, one row each; without the header's extern
 * declarations these const arrays would have internal linkage.
 */
#include "simd/sse_vectors.h"

#include "filter/d4_coefficients.h"

const float FWD_VECTORS_SSE[4][4] = {
    {D4_H0, D4_H0, D4_NEG_H2, D4_NEG_H2},
    {D4_H1, D4_H1, D4_H3, D4_H3},
    {D4_H2, D4_H2, D4_NEG_H0, D4_NEG_H0},
    {D4_H3, D4_H3, D4_H1, D4_H1},
};

const float INV_VECTORS_SSE[4][4] = {
    {D4_H0, D4_H1, D4_H0, D4_H1},
    {D4_H2, D4_H3, D4_H2, D4_H3},
    {D4_H3, D4_NEG_H2, D4_H3, D4_NEG_H2},
    {D4_H1, D4_NEG_H0, D4_H1, D4_NEG_H0},
};

const float ODD_VECTORS_SSE[4][4] = {
    {D4_H0, D4_H0, D4_H0, D4_H0},
    {D4_H1, D4_H1, D4_H1, D4_H1},
    {D4_H2, D4_H2, D4_H2, D4_H2},
    {D4_H3, D4_H3, D4_H3, D4_H3},
};

// Integers, because these bits read as a float are a NaN.
const uint32_t ABS_MASK_SSE[4] = {0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};
