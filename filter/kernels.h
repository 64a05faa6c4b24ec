// The five numeric operations of the column filter, their variants and the table that reaches them.
//
// Every variant of an operation takes the same arguments and keeps the same contract; the scalar x87
// kernels (suffix _fpu) are the reference for the vector ones (_sse, _3dnow). Kernels check nothing and
// allocate nothing: lengths, alignment and non-overlap are the caller's obligations.
#pragma once

#include <cstdint>

enum : int32_t {
  VARIANT_FPU = 0,
  VARIANT_3DNOW = 1,
  VARIANT_SSE = 2,
};
constexpr int VARIANT_COUNT = 3;

// Samples per transformed column and coefficients per band, whatever the frame height.
constexpr uint32_t COLUMN_LEN = 480;
constexpr uint32_t HALF_LEN = COLUMN_LEN / 2;

// x: n samples (n even); out: n floats, the low band in out[0..n/2-1], the detail band after it.
using dwt_forward_fn = void (*)(const float* x, uint32_t n, float* out);
// low, high: half coefficients each; out: 2*half samples.
using dwt_inverse_fn = void (*)(const float* low, const float* high, uint32_t half, float* out);
// x: n samples; out: the n/2 low-band values of the column moved one sample earlier, nothing beyond.
using dwt_odd_low_fn = void (*)(const float* x, uint32_t n, float* out);
// low: half coefficients; out: 2*half samples rebuilt from the low band alone, one sample late.
using dwt_low_rebuild_fn = void (*)(const float* low, uint32_t half, float* out);
// line: a low band of count values followed by a detail band of count values; rewrites the detail
// band in place and uses line0[0..count-1] as scratch.
using suppress_detail_fn = void (*)(uint32_t count, float* line, float a, float b, float c);

// One constant array of entry points per operation, indexed by cpu_variant.
struct kernel_table_t {
  dwt_forward_fn dwt_forward[VARIANT_COUNT];
  dwt_inverse_fn dwt_inverse[VARIANT_COUNT];
  dwt_odd_low_fn dwt_odd_low[VARIANT_COUNT];
  dwt_low_rebuild_fn dwt_low_rebuild[VARIANT_COUNT];
  suppress_detail_fn suppress_detail[VARIANT_COUNT];
};
extern const kernel_table_t kernel_table;

// Scalar x87 reference kernels (filter/).
void dwt_forward_fpu(const float* x, uint32_t n, float* out);
void dwt_inverse_fpu(const float* low, const float* high, uint32_t half, float* out);
void dwt_odd_low_fpu(const float* x, uint32_t n, float* out);
void dwt_low_rebuild_fpu(const float* low, uint32_t half, float* out);
void suppress_detail_fpu(uint32_t count, float* line, float a, float b, float c);

// SSE kernels (simd/). Stricter requirements than the contract: see each source.
void dwt_forward_sse(const float* x, uint32_t n, float* out);
void dwt_inverse_sse(const float* low, const float* high, uint32_t half, float* out);
void dwt_odd_low_sse(const float* x, uint32_t n, float* out);
void dwt_low_rebuild_sse(const float* low, uint32_t half, float* out);
void suppress_detail_sse(uint32_t count, float* line, float a, float b, float c);
void stream_copy_blocks(float* dst, const float* src, uint32_t count);

// 3DNow! kernels (simd/); the other three operations keep their scalar kernels under this variant.
void dwt_forward_3dnow(const float* x, uint32_t n, float* out);
void dwt_inverse_3dnow(const float* low, const float* high, uint32_t half, float* out);
