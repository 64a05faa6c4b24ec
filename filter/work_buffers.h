// Module state shared by every call of the column filter: the kernel variant, the three work lines,
// the broadcast slots of the SSE suppression kernel and the three suppression limits.
//
// One frame is processed at a time, so none of this is locked. In "Veltrane.auf" it is plain module
// state, as the editor calls the plug-in on one thread. The Linux builds, which never ship the
// plug-in, give every thread its own work lines, slots and limits (VELTRANE_STATE_PER_THREAD), so
// that the command-line tool's workers can each filter a stripe of a frame's columns at the same
// time; the kernel variant, chosen once, stays one for all.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Three 16-byte aligned areas of four floats for the limits a, b and c of suppress_detail_sse.
extern FILTER_STATE float* broadcast_slot_a;
extern FILTER_STATE float* broadcast_slot_b;
extern FILTER_STATE float* broadcast_slot_c;

// The limits a, b and c of every suppress_detail call; the frame procedure sets them.
extern FILTER_STATE float SUPPRESS_A;
extern FILTER_STATE float SUPPRESS_B;
extern FILTER_STATE float SUPPRESS_C;

// The heap behind the work buffers and the frame procedure's neighbour copies: std::malloc and
// std::free. Tests replace the pair to count blocks or to make the heap refuse; nothing else does.
extern void* (*heap_allocate)(size_t bytes);
extern void (*heap_release)(void* block);

// Allocates this thread's line block and slot block. Returns false, holding nothing, when the heap refuses.
bool work_buffers_allocate();
// Releases both blocks by the addresses the heap returned; safe to call when nothing is held.
void work_buffers_release();
