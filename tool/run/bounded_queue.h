// A queue between two threads of the tool's pipeline, holding at most `capacity` items: push waits
// while it is full, pop while it is empty. Closing it wakes both sides: push then drops the item and
// returns false, pop returns what is left and then nothing. A ring of slots made once, so that
// passing frames through allocates nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tool {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : slots_(capacity) {}

  bool push(T item) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_full_.wait(lock, [&] { return closed_ || count_ < slots_.size(); });
    if (closed_) return false;
    slots_[(first_ + count_) % slots_.size()] = std::move(item);
    ++count_;
    not_empty_.notify_one();
    return true;
  }

  std::optional<T> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    not_empty_.wait(lock, [&] { return closed_ || count_ > 0; });
    return take();
  }

  // As pop(), but gives up, returning nothing, once give_up() holds; it is asked every `poll` while
  // the queue stays empty.
  template <typename Rep, typename Period, typename GiveUp>
  std::optional<T> pop_unless(std::chrono::duration<Rep, Period> poll, GiveUp give_up) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!closed_ && count_ == 0) {
      if (give_up()) return std::nullopt;
      not_empty_.wait_for(lock, poll);
    }
    return take();
  }

  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    not_empty_.notify_all();
    not_full_.notify_all();
  }

 private:
  // The first item, or nothing when there is none; the lock is held.
  std::optional<T> take() {
    if (count_ == 0) return std::nullopt;
    T item = std::move(slots_[first_]);
    first_ = (first_ + 1) % slots_.size();
    --count_;
    not_full_.notify_one();
    return item;
  }

  std::vector<T> slots_;
  size_t first_ = 0;
  size_t count_ = 0;
  std::mutex mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  bool closed_ = false;
};

}  // namespace tool
