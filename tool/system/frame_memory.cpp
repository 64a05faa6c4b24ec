#include "tool/system/frame_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#else
#include <sys/mman.h>
#endif

namespace tool {
namespace {

constexpr size_t HUGE_PAGE = size_t{2} << 20;

}  // namespace

FrameMemory::FrameMemory(size_t bytes) : bytes_((bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE) {
#ifdef _WIN32
  // Large pages on Windows need a privilege that users do not hold; ordinary ones, aligned alike.
  start_ = static_cast<uint8_t*>(_aligned_malloc(bytes_, HUGE_PAGE));
#else
  start_ = static_cast<uint8_t*>(std::aligned_alloc(HUGE_PAGE, bytes_));
#endif
  if (start_ == nullptr) throw std::bad_alloc();
#ifndef _WIN32
  madvise(start_, bytes_, MADV_HUGEPAGE);
#endif
  // Touched once here: otherwise each page is cleared by the system the first time a frame lands
  // on it, which may be thousands of frames into the run: a stall in the middle of a frame, and a
  // step in the resident size of a run that holds a fixed number of frames.
  std::memset(start_, 0, bytes_);
}

FrameMemory::~FrameMemory() {
#ifdef _WIN32
  _aligned_free(start_);
#else
  std::free(start_);
#endif
}

}  // namespace tool
