#include "filter/kernels.h"

// Columns: VARIANT_FPU, VARIANT_3DNOW, VARIANT_SSE.
const kernel_table_t kernel_table = {
    {dwt_forward_fpu, dwt_forward_3dnow, dwt_forward_sse},
    {dwt_inverse_fpu, dwt_inverse_3dnow, dwt_inverse_sse},
    {dwt_odd_low_fpu, dwt_odd_low_fpu, dwt_odd_low_sse},
    {dwt_low_rebuild_fpu, dwt_low_rebuild_fpu, dwt_low_rebuild_sse},
    {suppress_detail_fpu, suppress_detail_fpu, suppress_detail_sse},
};
