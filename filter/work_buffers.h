// The work buffers behind the work lines and broadcast slots that filter/kernels.h declares, and the
// heap they come from.
#pragma once

#include <cstddef>

// The heap behind the work buffers and the frame procedure's neighbour copies: std::malloc and
// std::free. Tests replace the pair to count blocks or to make the heap refuse; nothing else does.
extern void* (*heap_allocate)(size_t bytes);
extern void (*heap_release)(void* block);

// Allocates this thread's line block and slot block. Returns false, holding nothing, when the heap refuses.
bool work_buffers_allocate();
// Releases both blocks by the addresses the heap returned; safe to call when nothing is held.
void work_buffers_release();
