// A heap for the plug-in's allocations that counts the blocks it hands out, checks that every release
// gives back an address it handed out, and can refuse one chosen allocation.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <map>
#include <vector>

#include "filter/work_buffers.h"

namespace test {

class CountingHeap {
 public:
  CountingHeap() {
    active_ = this;
    heap_allocate = allocate;
    heap_release = release;
  }
  ~CountingHeap() {
    heap_allocate = std::malloc;
    heap_release = std::free;
    active_ = nullptr;
  }
  CountingHeap(const CountingHeap&) = delete;
  CountingHeap& operator=(const CountingHeap&) = delete;

  // Allocation number n (from 0, counted from the heap's creation) returns null.
  void refuse(int n) { refused_ = n; }

  size_t outstanding() const { return blocks_.size(); }
  // The sizes of all allocations asked for, refused ones included.
  const std::vector<size_t>& requests() const { return requests_; }
  // Releases of addresses this heap did not hand out (or handed out and already took back).
  int foreign_releases() const { return foreign_releases_; }
  // The block that contains address p, or null.
  const void* block_of(const void* p) const {
    for (const auto& [block, size] : blocks_) {
      const char* start = static_cast<const char*>(block);
      if (static_cast<const char*>(p) >= start && static_cast<const char*>(p) < start + size) return block;
    }
    return nullptr;
  }

 private:
  static void* allocate(size_t bytes) {
    CountingHeap& h = *active_;
    const int n = static_cast<int>(h.requests_.size());
    h.requests_.push_back(bytes);
    if (n == h.refused_) return nullptr;
    void* block = std::malloc(bytes);
    if (block != nullptr) h.blocks_[block] = bytes;
    return block;
  }
  static void release(void* block) {
    CountingHeap& h = *active_;
    if (h.blocks_.erase(block) == 0) {
      ++h.foreign_releases_;
      return;  // not ours: freeing it could crash the test program instead of failing the test
    }
    std::free(block);
  }

  static inline CountingHeap* active_ = nullptr;
  std::map<void*, size_t> blocks_;
  std::vector<size_t> requests_;
  int refused_ = -1;
  int foreign_releases_ = 0;
};

}  // namespace test
