// Who holds each frame of the threaded run (tool/run/threaded_pipeline.h), and the moves that hand a
// frame from one thread to the next. Frame n of the clip lives in slot n % slots; its state says which
// thread may write its buffers now and who may read them, and every change of state is one of the
// transitions below, taken under the hand-over's lock:
//
//   free --take_slot--> reading --read_done--> read --(next_job)--> converting --converted--> luma_ready
//   luma_ready --(next_job)--> filtering --stripe_done--> making --made--> made
//   made --next_to_write--> writing --written--> written --release_if_unread--> free
//
// (reading goes back to free where the clip turns out to have ended: clip_ended.) A frame's luma is
// read by its own filter and by the filters of the frames before and after it, which compare with it,
// so a written frame keeps its slot until neither neighbour's filter still reads it: that is the one
// rule that frees a slot, release_if_unread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tool {

enum class FrameState {
  free,        // no frame: the reader may take the slot
  reading,     // the reader writes the frame's bytes
  read,        // bytes in, waiting for a worker to take its luma
  converting,  // one worker writes its luma plane
  luma_ready,  // its luma is read, never written again; waiting to be filtered
  filtering,   // workers write stripes of its filtered plane, reading its luma and its neighbours'
  making,      // the worker that finished its last stripe makes the output frame, reading its
               // neighbours' luma for the still-area stage
  made,        // waiting for the writer
  writing,     // the writer writes the output frame
  written,     // done with but for its luma, which a neighbour's filter or making may still read
};

const char* frame_state_name(FrameState state);

// Work for a worker: the luma of a frame to convert, or a stripe of a frame to filter.
struct FrameJob {
  enum class Kind { convert, filter } kind;
  int64_t frame;
  int32_t stripe, stripes;  // filter: stripe `stripe` of `stripes`
  bool has_next;            // filter: the clip goes on after the frame
};

class FrameHandOver {
 public:
  // Frames held at once, workers that filter them, and the most stripes a frame can be cut in.
  FrameHandOver(int32_t slots, int32_t workers, int32_t max_stripes);

  int32_t slot_of(int64_t n) const { return static_cast<int32_t>(n % slots_); }
  // The state of frame n; nullopt where its slot holds another frame (n not read yet, or released).
  std::optional<FrameState> state_of(int64_t n);

  // The reader's moves. take_slot waits for frame n's slot to be free and takes it (false once the
  // run is closed); clip_ended says the clip has `frames` frames, giving back a slot taken for none.
  bool take_slot(int64_t n);
  void read_done(int64_t n);
  void clip_ended(int64_t frames);

  // The workers' moves. next_job waits for a job and takes it: the oldest frame read whose luma no
  // one has taken, or the next stripe of the oldest frame that can be filtered, once its luma and
  // its neighbours' are ready (false once the run is closed). stripe_done is true for the frame's
  // last stripe, which moves it on to making.
  bool next_job(FrameJob& job);
  void converted(int64_t n);
  bool stripe_done(int64_t n);
  void made(int64_t n);

  // The writer's move: whether frame n (the next to write) is made, and then taken for writing, or
  // the clip has ended before it, after waiting at most `wait`.
  enum class Turn { write, end, not_yet, closed };
  Turn next_to_write(int64_t n, std::chrono::milliseconds wait);
  void written(int64_t n);

  // Ends every wait, for good.
  void close();

 private:
  struct Slot {
    int64_t frame = -1;
    FrameState state = FrameState::free;
    int32_t stripes = 0;          // filtering: the stripes it is cut in,
    int32_t stripes_handed = 0;   // those handed out
    int32_t stripes_pending = 0;  // and those not finished
  };

  Slot& slot(int64_t n) { return slots_state_[static_cast<size_t>(slot_of(n))]; }
  bool holds(int64_t n, FrameState state) { return slot(n).frame == n && slot(n).state == state; }
  void move(int64_t n, FrameState from, FrameState to);
  bool luma_readable(int64_t n);
  bool neighbours_done_with(int64_t n);
  bool clip_ends_before(int64_t n) const { return clip_frames_ && n >= *clip_frames_; }
  int64_t oldest_held() const;
  bool take_job(FrameJob& job);
  int32_t stripes_for(int64_t n) const;
  void release_if_unread(int64_t n);

  const int32_t slots_;
  const int32_t workers_;
  const int32_t max_stripes_;
  std::mutex mutex_;
  std::condition_variable reader_cv_;  // a slot was freed
  std::condition_variable work_cv_;    // a job may have become possible
  std::condition_variable writer_cv_;  // a frame was made, or the clip ended
  std::vector<Slot> slots_state_;
  std::optional<int64_t> clip_frames_;  // known once the reader has reached the end
  bool closed_ = false;
};

}  // namespace tool
