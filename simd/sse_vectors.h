// The constant vectors of the SSE kernels. They are plain constant data with the alignment of a float,
// so every kernel reads them with unaligned loads, once per call, before its loop.
#pragma once

#include <cstdint>

// Forward transform: lanes 0 and 1 low-pass, lanes 2 and 3 detail coefficients, in the order in which
// the interleaved sample vectors present the taps: {h0, h0, -h2, -h2}, {h1, h1, h3, h3},
// {h2, h2, -h0, -h0}, {h3, h3, h1, h1}.
extern const float FWD_VECTORS_SSE[4][4];

// Inverse transform: lanes 0 and 2 weigh even samples, lanes 1 and 3 odd ones: {h0, h1, h0, h1},
// {h2, h3, h2, h3}, {h3, -h2, h3, -h2}, {h1, -h0, h1, -h0}. The low rebuild uses the first two.
extern const float INV_VECTORS_SSE[4][4];

// Odd-phase low band: each coefficient in all four lanes, h0 to h3.
extern const float ODD_VECTORS_SSE[4][4];

// Clears the sign bit of each lane.
extern const uint32_t ABS_MASK_SSE[4];
