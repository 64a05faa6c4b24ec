#include "tool/run/threaded_pipeline.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "filter/column_filter.h"
#include "filter/work_buffers.h"
#include "host/stand_in_host.h"
#include "plugin/frame_rules.h"
#include "plugin/frame_size.h"
#include "tool/still/still_areas.h"
#include "tool/system/interruption.h"
#include "tool/system/tool_error.h"

namespace tool {
namespace {

// Frames held beyond the one that each worker filters: the frame before the oldest being filtered,
// the one after the newest (which must be read before that can be filtered), and one more that the
// reader reads ahead or the writer is still writing. At 720x480, 8 bits 4:2:0, a frame held costs
// about 2.4 MB: its bytes, two planes of luma and the output frame.
constexpr int32_t FRAMES_BEYOND_WORKERS = 3;

// How often a thread that waits looks for a stop request.
constexpr std::chrono::milliseconds STOP_POLL{20};

const char* const NO_ROOM = "out of memory: no room for the frames of the filter's threads";
const char* const NO_WORK_BUFFERS = "out of memory: no work buffers for the filter's threads";

// A frame as read, the luma planes it is filtered from and into, and where it stands. Frame n of
// the clip lives in slot n % slots; the state is the run's, under its lock.
struct Frame {
  StreamFrame stream;
  // In the run's block of planes (PlaneBlock), left uninitialised: every sample is written before it
  // is read, so the pages are touched first by the worker that converts a frame, not all at start.
  int16_t* luma = nullptr;       // the frame's y, the image area padded as the host pads it
  int16_t* filtered = nullptr;   // what the column filter wrote
  std::vector<uint8_t> settled;  // what the still-area stage set, where it runs
  enum class Luma { absent, converting, ready } luma_state = Luma::absent;
  MadeFrame made;       // the output frame, made by the worker that finished the filter
  int32_t stripes = 0;  // stripes it is filtered in, set when the first is handed out
  int32_t stripes_done = 0;
  bool ready = false;  // made, to be written
};

// The planes of every frame the run holds, in one block on pages of 2 MiB where the system gives
// them: the column filter walks down columns of blocks, a row pitch at a step, so that with pages of
// 4 KiB every few rows of each plane are on another page, and every row misses the processor's
// first table of pages.
class PlaneBlock {
 public:
  static constexpr size_t HUGE_PAGE = size_t{2} << 20;

  // Throws std::bad_alloc.
  explicit PlaneBlock(size_t bytes) : bytes_((bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE) {
    start_ = static_cast<uint8_t*>(std::aligned_alloc(HUGE_PAGE, bytes_));
    if (start_ == nullptr) throw std::bad_alloc();
    madvise(start_, bytes_, MADV_HUGEPAGE);
    // Touched once here: otherwise each page is cleared by the system the first time a frame lands
    // on it, which may be thousands of frames into the run (when the reader first gets that far
    // ahead): a stall in the middle of a frame, and a step in the resident size of a run that holds
    // a fixed number of frames.
    std::memset(start_, 0, bytes_);
  }
  ~PlaneBlock() { std::free(start_); }
  PlaneBlock(const PlaneBlock&) = delete;
  PlaneBlock& operator=(const PlaneBlock&) = delete;

  uint8_t* start() const { return start_; }

 private:
  size_t bytes_;
  uint8_t* start_;
};

// A stripe of a frame handed to a worker.
struct Job {
  int64_t frame;
  int32_t first, end;  // columns
  bool has_next;       // the clip goes on after the frame
};

// The first problem of any thread. The threads stop at the first that is recorded; the run throws it.
class Failure {
 public:
  void record(std::exception_ptr problem) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!problem_) problem_ = std::move(problem);
  }
  std::exception_ptr get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return problem_;
  }

 private:
  std::mutex mutex_;
  std::exception_ptr problem_;
};

// Wakes a thread from a read it waits in: a signal whose handler does nothing, installed without
// SA_RESTART, so that the read returns and sees that reading was given up.
void wake_up(int) {}

int wake_up_signal() { return SIGRTMIN; }

void install_wake_up() {
  struct sigaction action = {};
  action.sa_handler = wake_up;
  sigemptyset(&action.sa_mask);
  sigaction(wake_up_signal(), &action, nullptr);
}

// What ends a run whose threads cannot all start, before its first frame: the heap refusing a
// thread's state, or the system refusing the thread itself (a limit on threads, or no room for its
// stack).
IoError threads_not_started(const std::bad_alloc&) {
  return IoError("out of memory: cannot start the filter's threads");
}

IoError threads_not_started(int wanted, const std::system_error& why) {
  return IoError("cannot start the filter's " + std::to_string(wanted) + " threads and its reader (" + why.what() +
                 "): the system allows no more threads or has no room for their stacks; try fewer --threads");
}

class Run {
 public:
  Run(FrameSource& source, FrameSink& sink, const ThreadedFilter& filter, OutputStream& out, Progress& progress)
      : source_(source),
        sink_(sink),
        filter_(filter),
        out_(out),
        progress_(progress),
        width_(source.width()),
        height_(source.height()),
        area_w_(rounded_frame_w(width_)),
        area_h_(rounded_frame_h(height_)),
        workers_wanted_(std::max(filter.threads, 1)),
        slots_(workers_wanted_ + FRAMES_BEYOND_WORKERS) {}

  FilterResult run() {
    make_room();
    install_wake_up();
    start_workers();
    start_reader();
    guarded([&] { write_all(); });
    shut_down();
    if (std::exception_ptr problem = failure_.get()) std::rethrow_exception(problem);
    if (read_problem_) std::rethrow_exception(read_problem_);
    return result_;
  }

 private:
  // Everything a frame needs, for every frame the run holds, before the first is read: from then on
  // nothing is allocated, so memory runs out at the start or not at all.
  void make_room() {
    try {
      frames_.resize(static_cast<size_t>(slots_));
      // Each plane on a cache line of its own.
      const size_t area = static_cast<size_t>(area_w_) * static_cast<size_t>(area_h_);
      const size_t plane_bytes = (area * sizeof(int16_t) + 63) / 64 * 64;
      planes_ = std::make_unique<PlaneBlock>(2 * plane_bytes * frames_.size());
      uint8_t* next = planes_->start();
      for (Frame& frame : frames_) {
        // Sized, not only reserved, so that their pages are touched now (as the planes' are).
        frame.stream.data.resize(source_.frame_bytes());
        frame.made.output.resize(source_.frame_bytes());
        if (filter_.settings.still_areas) frame.settled.resize(area);
        frame.luma = reinterpret_cast<int16_t*>(next);
        frame.filtered = reinterpret_cast<int16_t*>(next + plane_bytes);
        next += 2 * plane_bytes;
      }
      workers_.reserve(static_cast<size_t>(workers_wanted_));
    } catch (const std::bad_alloc&) {
      throw IoError(NO_ROOM);
    }
  }

  // Every worker with its work buffers, or none: a worker that cannot start ends the run before its
  // first frame.
  void start_workers() {
    try {
      for (int i = 0; i < workers_wanted_; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::bad_alloc& why) {
      shut_down();
      throw threads_not_started(why);
    } catch (const std::system_error& why) {
      shut_down();
      throw threads_not_started(workers_wanted_, why);
    }
    bool failed;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_cv_.wait(lock, [&] { return workers_ready_ == workers_wanted_ || worker_failed_; });
      failed = worker_failed_;
    }
    if (failed) {
      shut_down();
      throw IoError(NO_WORK_BUFFERS);
    }
  }

  void start_reader() {
    try {
      reader_ = std::thread([this] {
        guarded([&] { read_all(); });
        reader_done_.store(true);
      });
    } catch (const std::bad_alloc& why) {
      shut_down();
      throw threads_not_started(why);
    } catch (const std::system_error& why) {
      shut_down();
      throw threads_not_started(workers_wanted_, why);
    }
  }

  // Runs a thread's part; its first problem stops every thread.
  template <typename Part>
  void guarded(Part part) {
    try {
      part();
    } catch (...) {
      failure_.record(std::current_exception());
      close();
    }
  }

  // Ends every wait: each thread then finishes what it holds and returns.
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    work_cv_.notify_all();
    luma_cv_.notify_all();
    filtered_cv_.notify_all();
    slot_cv_.notify_all();
  }

  void shut_down() {
    close();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    if (reader_.joinable()) stop_reading();
  }

  // Joins the reader, which may wait in a read from a pipe that nothing writes into any more: where
  // it has not finished, the read is given up and the reader woken until it has. (Woken after a stop
  // request, its read ends with Interrupted.)
  void stop_reading() {
    if (!reader_done_.load()) {
      give_up_reading();
      while (!reader_done_.load()) {
        pthread_kill(reader_.native_handle(), wake_up_signal());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    reader_.join();
  }

  Frame& frame(int64_t n) { return frames_[static_cast<size_t>(n % slots_)]; }

  // Frames read only as bytes, each into the slot of a frame that is done with.
  void read_all() {
    while (stop_signal() == 0) {
      Frame* slot;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        slot_cv_.wait(lock, [&] { return closed_ || received_ < released_ + slots_; });
        if (closed_) return;
        slot = &frame(received_);
      }
      bool got = false;
      try {
        got = source_.read_frame(slot->stream);
      } catch (const Interrupted&) {
        break;  // the writer ends the run at the next frame boundary
      } catch (const ToolError&) {
        // Every frame read before the problem is still filtered and written; the clip ends here.
        read_problem_ = std::current_exception();
      }
      if (!got || stop_signal() != 0) break;
      std::lock_guard<std::mutex> lock(mutex_);
      slot->luma_state = Frame::Luma::absent;
      slot->stripes = 0;
      slot->stripes_done = 0;
      slot->ready = false;
      ++received_;
      work_cv_.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    work_cv_.notify_all();
    filtered_cv_.notify_all();
  }

  // How many stripes frame n is filtered in. Whole frames while there are at least as many frames
  // left as workers; then, at the end of the clip and for a clip shorter than that, the frames left
  // are cut into stripes, whole blocks of the column filter each, so that every worker has a share.
  int32_t stripes_for(int64_t n) const {
    const int64_t left = received_ - n;
    if (!ended_ || left >= workers_wanted_) return 1;
    const int32_t blocks = area_w_ > 2 ? (area_w_ - 2 + COLUMN_BLOCK - 1) / COLUMN_BLOCK : 1;
    const int64_t wanted = (workers_wanted_ + left - 1) / left;
    return static_cast<int32_t>(std::min<int64_t>(wanted, blocks));
  }

  // Columns first..end-1 of stripe s of a frame cut in `stripes`: whole blocks of the column filter,
  // counted from column 1, the first filtered one.
  Job stripe(int64_t n, int32_t s, int32_t stripes, bool has_next) const {
    const int32_t blocks = area_w_ > 2 ? (area_w_ - 2 + COLUMN_BLOCK - 1) / COLUMN_BLOCK : 1;
    const auto edge = [&](int32_t k) {
      if (k == 0) return 0;
      if (k == stripes) return area_w_;
      return 1 + COLUMN_BLOCK * static_cast<int32_t>(int64_t{blocks} * k / stripes);
    };
    return Job{n, edge(s), edge(s + 1), has_next};
  }

  // The next stripe to filter, once there is one (job_ready): frame n is filtered once the frame
  // after it has been read, or the clip has ended. False when the run is closed. The lock is held.
  bool next_job(std::unique_lock<std::mutex>& lock, Job& job) {
    work_cv_.wait(lock,
                  [&] { return closed_ || (next_frame_ < received_ && (next_frame_ + 1 < received_ || ended_)); });
    if (closed_) return false;
    Frame& f = frame(next_frame_);
    if (f.stripes == 0) f.stripes = stripes_for(next_frame_);
    job = stripe(next_frame_, next_stripe_, f.stripes, next_frame_ + 1 < received_);
    if (++next_stripe_ == f.stripes) {
      ++next_frame_;
      next_stripe_ = 0;
    }
    return true;
  }

  // The luma plane of frame n, converted by the first worker that needs it (the frame's own worker,
  // usually) while the others wait for it. False when the run is closed.
  bool luma_of(int64_t n) {
    Frame& f = frame(n);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (f.luma_state == Frame::Luma::converting) {
        luma_cv_.wait(lock, [&] { return closed_ || f.luma_state == Frame::Luma::ready; });
        return !closed_;
      }
      if (f.luma_state == Frame::Luma::ready) return true;
      f.luma_state = Frame::Luma::converting;
    }
    source_.to_luma(f.stream, f.luma, area_w_);
    host::pad_area(f.luma, area_w_, area_h_, width_, height_);
    std::lock_guard<std::mutex> lock(mutex_);
    f.luma_state = Frame::Luma::ready;
    luma_cv_.notify_all();
    return true;
  }

  // Against the neighbours the frame procedure would choose for the frame.
  void filter_stripe(const Job& job) {
    Frame& current = frame(job.frame);
    const int16_t* before = job.frame > 0 ? frame(job.frame - 1).luma : nullptr;
    const int16_t* after = job.has_next ? frame(job.frame + 1).luma : nullptr;
    const Neighbours<int16_t> neighbours = neighbours_of(before, after, current.luma);
    const luma_planes planes{current.luma, neighbours.prev, neighbours.next, current.filtered,
                             area_w_,      area_w_,         area_h_};
    set_suppression_limits();
    column_filter_planes(filter_.variant, planes, static_cast<int16_t>(filter_.settings.th2d),
                         static_cast<int16_t>(filter_.settings.th3d), job.first, job.end);
  }

  void work() {
    const bool ready = work_buffers_allocate();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ready) {
        ++workers_ready_;
      } else {
        worker_failed_ = true;
      }
      work_cv_.notify_all();
    }
    if (!ready) return;
    guarded([&] {
      for (;;) {
        Job job;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!next_job(lock, job)) break;
        }
        // Its own frame first: the others wait only for a conversion that is under way.
        if (!luma_of(job.frame)) break;
        if (job.has_next && !luma_of(job.frame + 1)) break;
        if (job.frame > 0 && !luma_of(job.frame - 1)) break;
        filter_stripe(job);
        Frame& f = frame(job.frame);
        bool last;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          last = ++f.stripes_done == f.stripes;
        }
        if (!last) continue;
        // The output frame is made here, on the workers, so that the one writer only writes.
        make_frame(job);
        std::lock_guard<std::mutex> lock(mutex_);
        f.ready = true;
        release_done_frames();
        filtered_cv_.notify_all();
      }
    });
    work_buffers_release();
  }

  // The output frame of a filtered frame, after the still-area stage where it is on (against the
  // neighbours the filter compared with). Its buffers were made room for at the start, and serve
  // frame after frame; only a shown stream may need more the first time (--show).
  void make_frame(const Job& job) {
    const int64_t n = job.frame;
    Frame& f = frame(n);
    if (filter_.settings.still_areas) {
      const Neighbours<int16_t> neighbours =
          neighbours_of(n > 0 ? frame(n - 1).luma : nullptr, job.has_next ? frame(n + 1).luma : nullptr, f.luma);
      settle_still_areas(StillPlanes{f.luma, neighbours.prev, neighbours.next, f.filtered, f.settled.data(), area_w_,
                                     width_, height_});
    }
    try {
      const uint8_t* settled = filter_.settings.still_areas ? f.settled.data() : nullptr;
      sink_.make_frame(f.stream, LumaPlanes{f.luma, f.filtered, width_, height_, area_w_, settled}, f.made);
    } catch (const std::bad_alloc&) {
      throw IoError("out of memory: frame " + std::to_string(n + 1) + " could not be written");
    }
  }

  // A frame is done with once it is written and the frame after it, which compares with it, is made
  // (or there is none): the filter and the still-area stage of the frame after read its luma. Frames
  // are done with in order. The lock is held.
  void release_done_frames() {
    while (released_ < written_ && (released_ + 1 < received_ ? frame(released_ + 1).ready : ended_)) {
      ++released_;
      slot_cv_.notify_one();
    }
  }

  // The header and the frames in order, each once it is filtered; a stop request ends the run at a
  // frame boundary. The output takes its buffers as it writes the first frame: where the heap
  // refuses them, the frames before are whole.
  void write_all() {
    try {
      sink_.write_header(out_);
      out_.flush();
      write_frames();
    } catch (const std::bad_alloc&) {
      throw IoError("out of memory: frame " + std::to_string(result_.frames + 1) + " could not be written");
    }
  }

  void write_frames() {
    for (;;) {
      Frame* next;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!closed_ && stop_signal() == 0 && !(written_ < received_ && frame(written_).ready) &&
               !(ended_ && written_ == received_)) {
          filtered_cv_.wait_for(lock, STOP_POLL);
        }
        if (closed_) return;
        if (const int signal = stop_signal()) throw Interrupted(signal, result_.frames);
        if (written_ == received_) return;
        next = &frame(written_);
      }
      result_.pixels_changed += sink_.write_made_frame(next->stream, next->made, out_);
      out_.flush();
      ++result_.frames;
      progress_.frame_done();
      std::lock_guard<std::mutex> lock(mutex_);
      ++written_;
      release_done_frames();
    }
  }

  FrameSource& source_;
  FrameSink& sink_;
  const ThreadedFilter filter_;
  OutputStream& out_;
  Progress& progress_;
  const int32_t width_;
  const int32_t height_;
  const int32_t area_w_;
  const int32_t area_h_;
  const int workers_wanted_;
  const int32_t slots_;
  std::unique_ptr<PlaneBlock> planes_;
  std::vector<Frame> frames_;
  std::vector<std::thread> workers_;
  std::thread reader_;

  // Under mutex_: frames 0..received_-1 have been read; next_frame_ (stripe next_stripe_) is the
  // next to hand out; frames 0..written_-1 are written and 0..released_-1 done with.
  std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable luma_cv_;
  std::condition_variable filtered_cv_;
  std::condition_variable slot_cv_;
  int64_t received_ = 0;
  int64_t next_frame_ = 0;
  int32_t next_stripe_ = 0;
  int64_t written_ = 0;
  int64_t released_ = 0;
  bool ended_ = false;
  bool closed_ = false;
  int workers_ready_ = 0;
  bool worker_failed_ = false;

  Failure failure_;
  std::exception_ptr read_problem_;  // written by the reader before it marks the end
  std::atomic<bool> reader_done_{false};
  FilterResult result_;  // the writer's, the calling thread
};

}  // namespace

FilterResult filter_stream_threaded(FrameSource& source, FrameSink& sink, const ThreadedFilter& filter,
                                    OutputStream& out, Progress& progress) {
  return Run(source, sink, filter, out, progress).run();
}

}  // namespace tool
