// The kernel contract: the five numeric operations of the column filter, their variants, the table
// that reaches them and the module state they share with the column filter.
//
// Every variant of an operation takes the same arguments and keeps the same contract; the scalar x87
// kernels (suffix _fpu) are the reference for the vector ones (_sse, _3dnow). Kernels check nothing and
// allocate nothing: lengths, alignment and non-overlap are the caller's obligations.
//
// This header names no vector kernel. Those live in simd/ and are named only where kernel_table is
// filled (dispatch/kernel_table.cpp) and where the tool fills its column engine
// (tool/engine/tool_engine.cpp), so that the column filter and the scalar kernels need nothing of
// simd/.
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

// The operations by the order of kernel_table's arrays.
enum kernel_operation : int32_t {
  OPERATION_DWT_FORWARD,
  OPERATION_DWT_INVERSE,
  OPERATION_DWT_ODD_LOW,
  OPERATION_DWT_LOW_REBUILD,
  OPERATION_SUPPRESS_DETAIL,
};

// Module state shared by every call of the column filter and its kernels: the kernel variant, the
// three work lines, the broadcast slots of the SSE suppression kernel and the three suppression limits.
//
// One frame is processed at a time, so none of this is locked. In "Veltrane.auf" it is plain module
// state, as the editor calls the plug-in on one thread. The Linux builds, which never ship the
// plug-in, give every thread its own work lines, slots and limits (VELTRANE_STATE_PER_THREAD), so
// that the command-line tool's workers can each filter a stripe of a frame's columns at the same
// time; the kernel variant, chosen once, stays one for all. filter/work_buffers.h allocates the
// lines and slots.
#if defined(VELTRANE_STATE_PER_THREAD)
// GCC's __thread rather than thread_local: the state has constant initial values, and C++'s
// thread_local would reach every variable declared extern through an initialisation wrapper, a test
// and a call on every access from another file.
#define FILTER_STATE __thread
#else
#define FILTER_STATE
#endif

// The kernel variant in use; VARIANT_FPU until the start-up selection sets it.
extern int32_t cpu_variant;

// Three lines of COLUMN_LEN floats, back to back, each on a 16-byte boundary (null while stopped).
extern FILTER_STATE float* line0;
extern FILTER_STATE float* line1;
extern FILTER_STATE float* line2;

// Three 16-byte aligned areas of four floats for the limits a, b and c of the SSE suppression kernel.
extern FILTER_STATE float* broadcast_slot_a;
extern FILTER_STATE float* broadcast_slot_b;
extern FILTER_STATE float* broadcast_slot_c;

// The limits a, b and c of every suppress_detail call; the frame procedure sets them.
extern FILTER_STATE float SUPPRESS_A;
extern FILTER_STATE float SUPPRESS_B;
extern FILTER_STATE float SUPPRESS_C;

// Scalar x87 reference kernels (filter/).
void dwt_forward_fpu(const float* x, uint32_t n, float* out);
void dwt_inverse_fpu(const float* low, const float* high, uint32_t half, float* out);
void dwt_odd_low_fpu(const float* x, uint32_t n, float* out);
void dwt_low_rebuild_fpu(const float* low, uint32_t half, float* out);
void suppress_detail_fpu(uint32_t count, float* line, float a, float b, float c);
