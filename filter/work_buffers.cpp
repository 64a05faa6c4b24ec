/*
 * Gives the filter its work memory from two heap blocks, one cut into three lines and one into
 * three broadcast slots. Allocation starts by releasing whatever is held, so repeating it does not
 * leak. The public pointers are aligned addresses inside the blocks, while the raw heap addresses
 * stay private for the release.
 */
#include "filter/work_buffers.h"

#include <cstdint>
#include <cstdlib>

#include "filter/kernels.h"

int32_t cpu_variant = VARIANT_FPU;

FILTER_STATE float* line0 = nullptr;
FILTER_STATE float* line1 = nullptr;
FILTER_STATE float* line2 = nullptr;

FILTER_STATE float* broadcast_slot_a = nullptr;
FILTER_STATE float* broadcast_slot_b = nullptr;
FILTER_STATE float* broadcast_slot_c = nullptr;

FILTER_STATE float SUPPRESS_A = 400.0f;
FILTER_STATE float SUPPRESS_B = 300.0f;
FILTER_STATE float SUPPRESS_C = 800.0f;

void* (*heap_allocate)(size_t bytes) = std::malloc;
void (*heap_release)(void* block) = std::free;

namespace {

constexpr size_t ALIGN_SLACK = 15;
constexpr size_t LINE_BLOCK_BYTES = 3 * COLUMN_LEN * sizeof(float) + ALIGN_SLACK;  // 5775
constexpr size_t SLOT_FLOATS = 4;
constexpr size_t SLOT_BLOCK_BYTES = 3 * SLOT_FLOATS * sizeof(float) + ALIGN_SLACK;

// What the heap returned, kept for the release; the lines and slots point into these blocks.
FILTER_STATE void* line_block = nullptr;
FILTER_STATE void* slot_block = nullptr;

// Rounds up to a multiple of 16: an address ending in 0x8 plus 15 ends in 0x17, masked to 0x10.
float* align16(void* block) {
  return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(block) + ALIGN_SLACK) & ~uintptr_t{15});
}

}  // namespace

bool work_buffers_allocate() {
  work_buffers_release();
  line_block = heap_allocate(LINE_BLOCK_BYTES);
  slot_block = heap_allocate(SLOT_BLOCK_BYTES);
  // One block may have been obtained; the release frees it and leaves every pointer null.
  if (line_block == nullptr || slot_block == nullptr) {
    work_buffers_release();
    return false;
  }
  line0 = align16(line_block);
  // COLUMN_LEN is 480, so lines lie 1920 bytes apart and inherit the 16-byte alignment.
  line1 = line0 + COLUMN_LEN;
  line2 = line0 + 2 * COLUMN_LEN;
  broadcast_slot_a = align16(slot_block);
  broadcast_slot_b = broadcast_slot_a + SLOT_FLOATS;
  broadcast_slot_c = broadcast_slot_a + 2 * SLOT_FLOATS;
  return true;
}

void work_buffers_release() {
  if (slot_block != nullptr) heap_release(slot_block);
  if (line_block != nullptr) heap_release(line_block);
  slot_block = nullptr;
  line_block = nullptr;
  line0 = line1 = line2 = nullptr;
  broadcast_slot_a = broadcast_slot_b = broadcast_slot_c = nullptr;
}
