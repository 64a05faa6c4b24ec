#include "tool/run/threaded_pipeline.h"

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
#include <optional>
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
#include "tool/run/frame_hand_over.h"
#include "tool/still/still_areas.h"
#include "tool/system/frame_memory.h"
#include "tool/system/interruption.h"
#include "tool/system/read_wake_up.h"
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

// The buffers of a frame the run holds, frame n's in slot n % slots. Which thread may touch them is
// the frame's state (FrameHandOver).
struct FrameBuffers {
  StreamFrame stream;  // as read
  // In the run's block of planes (FrameMemory, every page of it touched as the run starts).
  int16_t* luma = nullptr;       // the frame's y, the image area padded as the host pads it
  int16_t* filtered = nullptr;   // what the column filter wrote
  std::vector<uint8_t> settled;  // what the still-area stage set, where it runs
  MadeFrame made;                // the output frame, made by the worker that finished the filter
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

// The column filter on columns first..end-1 of the planes, with the run's engine and settings, in the
// calling worker's own context and on its own work lines.
void filter_columns(const column_engine& engine, column_context& context, const FilterSettings& settings,
                    const luma_planes& planes, int32_t first, int32_t end) {
  set_suppression_limits();
  column_filter_planes(engine, context, planes, static_cast<int16_t>(settings.th2d),
                       static_cast<int16_t>(settings.th3d), first, end);
}

// Blocks of the column filter across a frame of this width, counted from column 1, the first
// filtered one: the most stripes a frame can be cut in.
int32_t column_blocks(int32_t area_w) { return area_w > 2 ? (area_w - 2 + COLUMN_BLOCK - 1) / COLUMN_BLOCK : 1; }

class Run {
 public:
  Run(FrameSource& source, FrameSink& sink, const ThreadedFilter& filter, OutputStream& out, Progress& progress,
      StageGate* gate)
      : source_(source),
        sink_(sink),
        filter_(filter),
        out_(out),
        progress_(progress),
        gate_(gate),
        width_(source.width()),
        height_(source.height()),
        area_w_(rounded_frame_w(width_)),
        area_h_(rounded_frame_h(height_)),
        workers_wanted_(std::max(filter.threads, 1)),
        slots_(workers_wanted_ + FRAMES_BEYOND_WORKERS) {}

  FilterResult run() {
    make_room();
    prepare_read_wake_ups();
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
      hand_over_.emplace(slots_, workers_wanted_, column_blocks(area_w_));
      frames_.resize(static_cast<size_t>(slots_));
      // Each plane on a cache line of its own.
      const size_t area = static_cast<size_t>(area_w_) * static_cast<size_t>(area_h_);
      const size_t plane_bytes = (area * sizeof(int16_t) + 63) / 64 * 64;
      planes_ = std::make_unique<FrameMemory>(2 * plane_bytes * frames_.size());
      uint8_t* next = planes_->start();
      for (FrameBuffers& frame : frames_) {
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
      std::unique_lock<std::mutex> lock(start_mutex_);
      start_cv_.wait(lock, [&] { return workers_ready_ == workers_wanted_ || worker_failed_; });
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
      hand_over_->close();
    }
  }

  // Ends every wait, so that each thread finishes what it holds and returns, and joins them.
  void shut_down() {
    hand_over_->close();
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
        wake_from_read(reader_);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    reader_.join();
  }

  FrameBuffers& buffers(int64_t n) { return frames_[static_cast<size_t>(hand_over_->slot_of(n))]; }

  void enter(FrameStage stage, int64_t n) {
    if (gate_ != nullptr) gate_->enter(stage, n);
  }

  // Frames read only as bytes, each into its slot once the frame that held it is released.
  void read_all() {
    int64_t n = 0;
    for (; stop_signal() == 0; ++n) {
      if (!hand_over_->take_slot(n)) return;
      enter(FrameStage::read, n);
      bool got = false;
      try {
        got = source_.read_frame(buffers(n).stream);
      } catch (const Interrupted&) {
        // The writer ends the run at the next frame boundary.
      } catch (const ToolError&) {
        // Every frame read before the problem is still filtered and written; the clip ends here.
        read_problem_ = std::current_exception();
      }
      if (!got || stop_signal() != 0) break;
      hand_over_->read_done(n);
    }
    hand_over_->clip_ended(n);
  }

  // The luma plane of frame n, as the host pads its images.
  void convert(int64_t n) {
    FrameBuffers& f = buffers(n);
    source_.to_luma(f.stream, f.luma, area_w_);
    host::pad_area(f.luma, area_w_, area_h_, width_, height_);
  }

  // Columns of stripe s of a frame cut in `stripes`: whole blocks of the column filter, counted from
  // column 1, the first filtered one.
  int32_t stripe_edge(int32_t s, int32_t stripes) const {
    if (s == 0) return 0;
    if (s == stripes) return area_w_;
    return 1 + COLUMN_BLOCK * static_cast<int32_t>(int64_t{column_blocks(area_w_)} * s / stripes);
  }

  // Against the neighbours the frame procedure would choose for the frame, in the worker's context.
  void filter_stripe(const FrameJob& job, column_context& context) {
    FrameBuffers& current = buffers(job.frame);
    const int16_t* before = job.frame > 0 ? buffers(job.frame - 1).luma : nullptr;
    const int16_t* after = job.has_next ? buffers(job.frame + 1).luma : nullptr;
    const Neighbours<int16_t> neighbours = neighbours_of(before, after, current.luma);
    const luma_planes planes{current.luma, neighbours.prev, neighbours.next, current.filtered,
                             area_w_,      area_w_,         area_h_};
    filter_columns(filter_.engine, context, filter_.settings, planes, stripe_edge(job.stripe, job.stripes),
                   stripe_edge(job.stripe + 1, job.stripes));
  }

  void report_start(bool ready) {
    std::lock_guard<std::mutex> lock(start_mutex_);
    if (ready) {
      ++workers_ready_;
    } else {
      worker_failed_ = true;
    }
    start_cv_.notify_all();
  }

  void work() {
    column_context context;  // this worker's alone, for as long as it runs
    const bool ready = work_buffers_allocate();
    report_start(ready);
    if (!ready) return;
    guarded([&] {
      FrameJob job;
      while (hand_over_->next_job(job)) {
        if (job.kind == FrameJob::Kind::convert) {
          enter(FrameStage::convert, job.frame);
          convert(job.frame);
          hand_over_->converted(job.frame);
          continue;
        }
        enter(FrameStage::filter, job.frame);
        filter_stripe(job, context);
        if (!hand_over_->stripe_done(job.frame)) continue;
        // The output frame is made here, on the workers, so that the one writer only writes.
        make_frame(job);
        hand_over_->made(job.frame);
      }
    });
    work_buffers_release();
  }

  // The output frame of a filtered frame, after the still-area stage where it is on (against the
  // neighbours the filter compared with). Its buffers were made room for at the start, and serve
  // frame after frame; only a shown stream may need more the first time (--show).
  void make_frame(const FrameJob& job) {
    const int64_t n = job.frame;
    FrameBuffers& f = buffers(n);
    if (filter_.settings.still_areas) {
      const Neighbours<int16_t> neighbours =
          neighbours_of(n > 0 ? buffers(n - 1).luma : nullptr, job.has_next ? buffers(n + 1).luma : nullptr, f.luma);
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

  // The header and the frames in order, each once it is made; a stop request ends the run at a frame
  // boundary. The output takes its buffers as it writes the first frame: where the heap refuses
  // them, the frames before are whole.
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
    for (int64_t n = 0;; ++n) {
      FrameHandOver::Turn turn;
      do {
        turn = hand_over_->next_to_write(n, STOP_POLL);
        if (turn == FrameHandOver::Turn::closed) return;
        if (const int signal = stop_signal()) throw Interrupted(signal, result_.frames);
      } while (turn == FrameHandOver::Turn::not_yet);
      if (turn == FrameHandOver::Turn::end) return;
      enter(FrameStage::write, n);
      FrameBuffers& f = buffers(n);
      result_.pixels_changed += sink_.write_made_frame(f.stream, f.made, out_);
      out_.flush();
      ++result_.frames;
      progress_.frame_done();
      hand_over_->written(n);
    }
  }

  FrameSource& source_;
  FrameSink& sink_;
  const ThreadedFilter filter_;
  OutputStream& out_;
  Progress& progress_;
  StageGate* const gate_;
  const int32_t width_;
  const int32_t height_;
  const int32_t area_w_;
  const int32_t area_h_;
  const int workers_wanted_;
  const int32_t slots_;
  std::optional<FrameHandOver> hand_over_;  // from make_room on
  std::unique_ptr<FrameMemory> planes_;
  std::vector<FrameBuffers> frames_;
  std::vector<std::thread> workers_;
  std::thread reader_;

  // The workers' start: each says whether it has its work buffers before it takes a job.
  std::mutex start_mutex_;
  std::condition_variable start_cv_;
  int workers_ready_ = 0;
  bool worker_failed_ = false;

  Failure failure_;
  std::exception_ptr read_problem_;  // written by the reader before it ends the clip
  std::atomic<bool> reader_done_{false};
  FilterResult result_;  // the writer's, the calling thread
};

}  // namespace

FilterResult filter_stream_threaded(FrameSource& source, FrameSink& sink, const ThreadedFilter& filter,
                                    OutputStream& out, Progress& progress, StageGate* gate) {
  return Run(source, sink, filter, out, progress, gate).run();
}

}  // namespace tool
