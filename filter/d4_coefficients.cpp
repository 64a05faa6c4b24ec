#include "filter/d4_coefficients.h"

// The single-precision numbers nearest to (1+sqrt3)/(4sqrt2), (3+sqrt3)/(4sqrt2), (3-sqrt3)/(4sqrt2) and
// (1-sqrt3)/(4sqrt2), written as bits so that no decimal conversion can move them.
const float D4_FILTERS[2][4] = {
    {float_from_bits(0x3ef746ea), float_from_bits(0x3f5625ef), float_from_bits(0x3e6585f8),
     float_from_bits(0xbe0483ee)},
    {float_from_bits(0xbe0483ee), float_from_bits(0xbe6585f8), float_from_bits(0x3f5625ef),
     float_from_bits(0xbef746ea)},
};
