// One block of memory for the frames a run holds, on the largest pages the system gives.
//
// The column filter walks down columns, a row pitch at a step: with pages of 4 KiB every few rows
// of a plane lie on another page, and every row misses the processor's first table of pages. On
// Linux the block lies on pages of 2 MiB where the system makes them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tool {

class FrameMemory {
 public:
  // At least bytes, every byte touched once here (so that no page is first cleared in the middle of
  // a run). Throws std::bad_alloc.
  explicit FrameMemory(size_t bytes);
  ~FrameMemory();
  FrameMemory(const FrameMemory&) = delete;
  FrameMemory& operator=(const FrameMemory&) = delete;

  uint8_t* start() const { return start_; }

 private:
  size_t bytes_;
  uint8_t* start_;
};

}  // namespace tool
