// The filter of one frame spread over several threads, in stripes of columns.
//
// Every column is filtered from the three input frames alone, so stripes filtered at the same time,
// each on a thread with its own work buffers, give the frame that one column_filter call gives, bit
// for bit. The thread that calls filter() takes stripes too; the others wait between frames.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "editor/host_records.h"

namespace tool {

class StripeWorkers {
 public:
  // threads: how many threads filter, the calling one among them (at least 1). The calling thread's
  // work buffers are allocated here and released by the destructor, so it must not hold others.
  // Throws IoError when a thread cannot get its work buffers.
  StripeWorkers(int threads, int32_t variant);
  ~StripeWorkers();
  StripeWorkers(const StripeWorkers&) = delete;
  StripeWorkers& operator=(const StripeWorkers&) = delete;

  // column_filter over the frame of info (its w and h the size to process) against the two
  // neighbour images.
  void filter(const FILTER_PROC_INFO& info, const PIXEL_YC* prev_image, const PIXEL_YC* next_image, int16_t th2d,
              int16_t th3d);

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

 private:
  struct Frame {
    const FILTER_PROC_INFO* info = nullptr;
    const PIXEL_YC* prev = nullptr;
    const PIXEL_YC* next = nullptr;
    int16_t th2d = 0;
    int16_t th3d = 0;
    int32_t stripe_columns = 0;
    int32_t stripes = 0;
  };

  void work();
  // Stops and joins the workers and releases the calling thread's work buffers.
  void shut_down();
  // Filters stripes of the current frame until none is left.
  void take_stripes();

  const int32_t variant_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable frame_ready_;
  std::condition_variable frame_done_;
  Frame frame_;
  uint64_t generation_ = 0;  // counts frames handed out; a worker waits for the next
  int32_t next_stripe_ = 0;
  int32_t stripes_done_ = 0;
  int32_t started_ = 0;  // workers with their work buffers, or -1 once one could not get them
  bool stopping_ = false;
};

}  // namespace tool
