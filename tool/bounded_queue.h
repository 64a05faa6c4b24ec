// A queue between two threads of the tool's pipeline, holding at most `capacity` items: push waits
// while it is full, pop while it is empty. Closing it wakes both sides: push then drops the item and
// returns false, pop returns what is left and then nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tool {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

  bool push(T item) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_full_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    not_empty_.notify_one();
    return true;
  }

  std::optional<T> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    not_empty_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_one();
    return item;
  }

  // As pop(), but gives up, returning nothing, once give_up() holds; it is asked every `poll` while
  // the queue stays empty.
  template <typename Rep, typename Period, typename GiveUp>
  std::optional<T> pop_unless(std::chrono::duration<Rep, Period> poll, GiveUp give_up) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!closed_ && items_.empty()) {
      if (give_up()) return std::nullopt;
      not_empty_.wait_for(lock, poll);
    }
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_one();
    return item;
  }

  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    not_empty_.notify_all();
    not_full_.notify_all();
  }

 private:
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace tool
