// kernel_table, filled when the module is built: the one place that names every kernel of every
// variant, the scalar ones of filter/ and the vector ones of simd/.
#include "filter/kernels.h"

// The vector kernels (simd/), declared only here, where they are named: nothing else calls them by
// name. A declaration that differs from its definition in any argument type fails to link, as the
// argument types are part of a C++ function's linkage name. Each source states its requirements,
// stricter than the contract.
void dwt_forward_sse(const float* x, uint32_t n, float* out);
void dwt_inverse_sse(const float* low, const float* high, uint32_t half, float* out);
void dwt_odd_low_sse(const float* x, uint32_t n, float* out);
void dwt_low_rebuild_sse(const float* low, uint32_t half, float* out);
void suppress_detail_sse(uint32_t count, float* line, float a, float b, float c);

// 3DNow! kernels; the other three operations keep their scalar kernels under this variant.
void dwt_forward_3dnow(const float* x, uint32_t n, float* out);
void dwt_inverse_3dnow(const float* low, const float* high, uint32_t half, float* out);

// Columns: VARIANT_FPU, VARIANT_3DNOW, VARIANT_SSE.
const kernel_table_t kernel_table = {
    {dwt_forward_fpu, dwt_forward_3dnow, dwt_forward_sse},
    {dwt_inverse_fpu, dwt_inverse_3dnow, dwt_inverse_sse},
    {dwt_odd_low_fpu, dwt_odd_low_fpu, dwt_odd_low_sse},
    {dwt_low_rebuild_fpu, dwt_low_rebuild_fpu, dwt_low_rebuild_sse},
    {suppress_detail_fpu, suppress_detail_fpu, suppress_detail_sse},
};
