/*
 * Holds the low-pass filter and its reversal with alternating signs, which makes the two rows
 * orthogonal.
 */
#include "filter/d4_coefficients.h"

const float D4_FILTERS[2][4] = {
    {D4_H0, D4_H1, D4_H2, D4_H3},
    {D4_H3, D4_NEG_H2, D4_H1, D4_NEG_H0},
};
