/*
 * Runs the column filter on one frame at a time, shared out in column stripes between a fixed set
 * of threads and the caller. filter() publishes a frame under the mutex and raises the generation,
 * which wakes the workers. Caller and workers then draw stripe numbers from one counter until none
 * is left, and filter() returns once the count of finished stripes is full. The mutex guards this
 * shared state, but the filtering itself runs outside it.
 */
#include "tool/run/stripe_workers.h"

#include <algorithm>
#include <system_error>

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "plugin/frame_rules.h"
#include "tool/system/tool_error.h"

namespace tool {
namespace {

// Stripes are whole blocks of the column filter, and a few per thread, so that a thread that is
// slowed down leaves its share to the others.
constexpr int32_t STRIPE_MULTIPLE = COLUMN_BLOCK;
constexpr int32_t STRIPES_PER_THREAD = 3;

const char* const NO_WORK_BUFFERS = "out of memory: no work buffers for the filter's threads";

}  // namespace

StripeWorkers::StripeWorkers(int threads, int32_t variant) : variant_(variant) {
  // The destructor doesn't run when a constructor throws, so the failure paths below that have
  // started threads call shut_down() themselves.
  if (!work_buffers_allocate()) throw IoError(NO_WORK_BUFFERS);
  const int32_t wanted = std::max(threads, 1) - 1;
  try {
    for (int32_t i = 0; i < wanted; ++i) workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    shut_down();
    throw IoError("out of memory: cannot start the filter's threads");
  }
  bool failed;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // With one thread, wanted is 0 and this passes at once.
    frame_done_.wait(lock, [&] { return started_ < 0 || started_ == wanted; });
    failed = started_ < 0;
  }
  if (failed) {
    shut_down();
    throw IoError(NO_WORK_BUFFERS);
  }
}

StripeWorkers::~StripeWorkers() { shut_down(); }

void StripeWorkers::shut_down() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  frame_ready_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  work_buffers_release();
}

void StripeWorkers::work() {
  const bool ready = work_buffers_allocate();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready) {
      // The -1 sticks: workers that succeed later no longer count up, so the constructor can't
      // miss the failure.
      started_ = -1;
    } else if (started_ >= 0) {
      ++started_;
    }
  }
  frame_done_.notify_all();
  if (!ready) return;

  uint64_t seen = 0;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing generations catches a frame published before this worker began to wait, when its
      // notification went unheard.
      frame_ready_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) break;
      seen = generation_;
    }
    take_stripes();
  }
  work_buffers_release();
}

void StripeWorkers::take_stripes() {
  set_suppression_limits();
  while (true) {
    Frame f;
    int32_t stripe;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_stripe_ >= frame_.stripes) break;
      stripe = next_stripe_++;
      // Copied under the same lock as the stripe number, so a worker that wakes late never pairs a
      // stripe with another frame's settings.
      f = frame_;
    }
    const int32_t first = stripe * f.stripe_columns;
    const int32_t end = std::min(first + f.stripe_columns, f.info->w);
    column_filter_stripe(variant_, f.info, f.prev, f.next, f.th2d, f.th3d, first, end);
    std::lock_guard<std::mutex> lock(mutex_);
    if (++stripes_done_ == f.stripes) frame_done_.notify_all();
  }
}

void StripeWorkers::filter(const FILTER_PROC_INFO& info, const PIXEL_YC* prev_image, const PIXEL_YC* next_image,
                           int16_t th2d, int16_t th3d) {
  if (info.w < 1 || info.h < 1) return;
  const int32_t wanted = threads() * STRIPES_PER_THREAD;
  // For 720 columns, 4 threads and a block of 16, say: 12 stripes wanted, 60 columns each, rounded
  // up to 64. That makes 12 stripes, the last one only 16 columns wide.
  const int32_t columns = (info.w + wanted - 1) / wanted;
  const int32_t stripe_columns =
      std::max(STRIPE_MULTIPLE, (columns + STRIPE_MULTIPLE - 1) / STRIPE_MULTIPLE * STRIPE_MULTIPLE);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frame_ = Frame{
        &info, prev_image, next_image, th2d, th3d, stripe_columns, (info.w + stripe_columns - 1) / stripe_columns};
    next_stripe_ = 0;
    stripes_done_ = 0;
    ++generation_;
  }
  if (!workers_.empty()) frame_ready_.notify_all();
  take_stripes();
  std::unique_lock<std::mutex> lock(mutex_);
  // Frame holds bare pointers to the caller's info and images, so returning before the last stripe
  // is done would leave workers reading them too long.
  frame_done_.wait(lock, [&] { return stripes_done_ == frame_.stripes; });
}

}  // namespace tool
