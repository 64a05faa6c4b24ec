#include "tool/run/threaded_pipeline.h"

#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/stand_in_host.h"
#include "plugin/frame_rules.h"
#include "plugin/frame_size.h"
#include "tool/run/bounded_queue.h"
#include "tool/run/image_luma.h"
#include "tool/run/stripe_workers.h"
#include "tool/system/interruption.h"
#include "tool/system/tool_error.h"

namespace tool {
namespace {

// Frames read ahead of the filter, and filtered frames waiting for the writer, beyond the three
// (previous, current, next) that the filter holds. Enough to ride out an uneven stage; each frame
// in flight costs an image of the host's (about 2 MB at 720x480).
constexpr size_t READ_AHEAD = 2;
constexpr size_t WRITE_BEHIND = 2;
constexpr size_t WINDOW = 3;

// How often a stage that waits looks for a stop request.
constexpr std::chrono::milliseconds STOP_POLL{20};

// A frame as read, with its YC image and its luma. Held by the filter while it is the current frame or a
// neighbour, and by the writer until it is written; back to the pool when neither holds it.
struct InputFrame {
  StreamFrame stream;
  std::vector<PIXEL_YC> image;
  std::vector<int16_t> luma;
  int holders = 0;
};

struct FilteredFrame {
  InputFrame* input;
  std::vector<PIXEL_YC>* result;
};

// The first problem of any stage. The stages stop at the first that is recorded; the run throws it.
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
        inputs_(WINDOW + READ_AHEAD + WRITE_BEHIND + 1),
        results_(WRITE_BEHIND + 2),
        free_inputs_(inputs_.size()),
        free_results_(results_.size()),
        read_(READ_AHEAD),
        written_(WRITE_BEHIND) {
    const size_t area = static_cast<size_t>(area_w_) * static_cast<size_t>(area_h_);
    for (InputFrame& frame : inputs_) {
      frame.image.assign(area, PIXEL_YC{});
      free_inputs_.push(&frame);
    }
    for (std::vector<PIXEL_YC>& result : results_) {
      result.assign(area, PIXEL_YC{});
      free_results_.push(&result);
    }
  }

  FilterResult run() {
    sink_.write_header(out_);
    out_.flush();
    install_wake_up();
    StripeWorkers workers(filter_.threads, filter_.variant);
    // The writer first: should the reader not start, the writer ends as soon as its queue closes,
    // while a reader may wait in a read.
    std::thread writer;
    std::thread reader;
    try {
      writer = std::thread([&] { guarded([&] { write_all(); }); });
      reader = std::thread([&] {
        guarded([&] { read_all(); });
        reader_done_.store(true);
      });
    } catch (const std::system_error&) {
      close_all();
      if (writer.joinable()) writer.join();
      throw IoError("out of memory: cannot start the threads of the filter");
    }
    guarded([&] { filter_all(workers); });
    close_all();
    writer.join();
    stop_reading(reader);
    if (std::exception_ptr problem = failure_.get()) std::rethrow_exception(problem);
    if (read_problem_) std::rethrow_exception(read_problem_);
    return result_;
  }

 private:
  // Runs a stage; its first problem stops every stage.
  template <typename Stage>
  void guarded(Stage stage) {
    try {
      stage();
    } catch (...) {
      failure_.record(std::current_exception());
      close_all();
    }
  }

  // Ends the waits of every stage: a queue closed gives what it holds, then nothing.
  void close_all() {
    free_inputs_.close();
    free_results_.close();
    read_.close();
    written_.close();
  }

  // Joins the reader, which may wait in a read from a pipe that nothing writes into any more: where
  // it has not finished, the read is given up and the reader woken until it has. (Woken after a stop
  // request, its read ends with Interrupted.)
  void stop_reading(std::thread& reader) {
    if (!reader_done_.load()) {
      give_up_reading();
      while (!reader_done_.load()) {
        pthread_kill(reader.native_handle(), wake_up_signal());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    reader.join();
  }

  void release(InputFrame* frame) {
    bool free;
    {
      std::lock_guard<std::mutex> lock(holders_mutex_);
      free = --frame->holders == 0;
    }
    if (free) free_inputs_.push(frame);
  }

  void read_all() {
    while (stop_signal() == 0) {
      std::optional<InputFrame*> slot = free_inputs_.pop();
      if (!slot) return;
      InputFrame* frame = *slot;
      bool got = false;
      try {
        got = source_.read_frame(frame->stream);
      } catch (const Interrupted&) {
        break;  // the writer ends the run at the next frame boundary
      } catch (const ToolError&) {
        // Every frame read before the problem is still filtered and written; the clip ends here.
        read_problem_ = std::current_exception();
      }
      if (!got || stop_signal() != 0) break;
      source_.to_yc(frame->stream, frame->image.data(), area_w_);
      copy_image_luma(frame->image.data(), area_w_, width_, height_, frame->luma);
      host::pad_image(frame->image.data(), area_w_, area_h_, width_, height_);
      frame->holders = 1;
      if (!read_.push(frame)) return;
    }
    read_.close();
  }

  void filter_all(StripeWorkers& workers) {
    // Frames first..received-1 of the clip: the one before the next to filter, that one, and the one
    // after it; frame n in window[n % WINDOW].
    std::array<InputFrame*, WINDOW> window{};
    int64_t first = 0;
    int64_t received = 0;
    int64_t next = 0;  // the next frame to filter
    auto frame_at = [&](int64_t n) { return window[static_cast<size_t>(n % static_cast<int64_t>(WINDOW))]; };
    bool ended = false;
    while (!ended) {
      // A stop request may reach any thread, and the reader may wait in a read that it does not cut
      // short: the filter looks for it while it waits, and then ends the run (tool/system/interruption.h).
      std::optional<InputFrame*> frame = read_.pop_unless(STOP_POLL, [] { return stop_signal() != 0; });
      if (!frame && stop_signal() != 0) return;
      if (frame) {
        window[static_cast<size_t>(received % static_cast<int64_t>(WINDOW))] = *frame;
        ++received;
      } else {
        ended = true;
      }
      while (next < received && (next + 1 < received || ended)) {
        if (stop_signal() != 0) return;
        InputFrame* current = frame_at(next);
        const InputFrame* before = next > first ? frame_at(next - 1) : nullptr;
        const InputFrame* after = next + 1 < received ? frame_at(next + 1) : nullptr;
        std::optional<std::vector<PIXEL_YC>*> result = free_results_.pop();
        if (!result) return;
        filter_frame(workers, *current, before, after, (*result)->data());
        {
          std::lock_guard<std::mutex> lock(holders_mutex_);
          ++current->holders;
        }
        if (!written_.push(FilteredFrame{current, *result})) return;
        ++next;
        // The frame before the one just filtered is no neighbour of any frame still to come.
        for (; first < next - 1; ++first) release(frame_at(first));
      }
    }
    for (; first < received; ++first) release(frame_at(first));
    written_.close();
  }

  // Against the neighbours the frame procedure would choose for frame `current`.
  void filter_frame(StripeWorkers& workers, const InputFrame& current, const InputFrame* before,
                    const InputFrame* after, PIXEL_YC* result) const {
    const NeighbourImages neighbours =
        neighbour_images(before != nullptr ? before->image.data() : nullptr,
                         after != nullptr ? after->image.data() : nullptr, current.image.data());
    FILTER_PROC_INFO info{};
    info.ycp_edit = const_cast<PIXEL_YC*>(current.image.data());
    info.ycp_temp = result;
    info.w = area_w_;
    info.h = area_h_;
    info.max_w = area_w_;
    info.max_h = area_h_;
    workers.filter(info, neighbours.prev, neighbours.next, static_cast<int16_t>(filter_.settings.th2d),
                   static_cast<int16_t>(filter_.settings.th3d));
  }

  void write_all() {
    while (std::optional<FilteredFrame> frame = written_.pop()) {
      if (const int signal = stop_signal()) throw Interrupted(signal, result_.frames);
      const InputFrame& input = *frame->input;
      copy_image_luma(frame->result->data(), area_w_, width_, height_, filtered_);
      result_.pixels_changed += sink_.write_frame(
          input.stream, LumaPlanes{input.luma.data(), filtered_.data(), width_, height_, width_}, out_);
      out_.flush();
      ++result_.frames;
      progress_.frame_done();
      release(frame->input);
      free_results_.push(frame->result);
    }
    if (const int signal = stop_signal()) throw Interrupted(signal, result_.frames);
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
  std::vector<InputFrame> inputs_;
  std::vector<std::vector<PIXEL_YC>> results_;
  BoundedQueue<InputFrame*> free_inputs_;
  BoundedQueue<std::vector<PIXEL_YC>*> free_results_;
  BoundedQueue<InputFrame*> read_;
  BoundedQueue<FilteredFrame> written_;
  std::mutex holders_mutex_;
  Failure failure_;
  std::exception_ptr read_problem_;  // written by the reader before it closes read_
  std::atomic<bool> reader_done_{false};
  std::vector<int16_t> filtered_;  // the writer's: the luma of the frame it writes
  FilterResult result_;            // written by the writer, read after it is joined
};

}  // namespace

FilterResult filter_stream_threaded(FrameSource& source, FrameSink& sink, const ThreadedFilter& filter,
                                    OutputStream& out, Progress& progress) {
  return Run(source, sink, filter, out, progress).run();
}

}  // namespace tool
