#include "tool/run/frame_hand_over.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace tool {
namespace {

// The states in the order a frame passes them: a frame at or past luma_ready has its luma, one past
// filtering is no longer read by its own filter.
bool at_least(FrameState state, FrameState than) { return static_cast<int>(state) >= static_cast<int>(than); }

}  // namespace

const char* frame_state_name(FrameState state) {
  switch (state) {
    case FrameState::free:
      return "free";
    case FrameState::reading:
      return "reading";
    case FrameState::read:
      return "read";
    case FrameState::converting:
      return "converting";
    case FrameState::luma_ready:
      return "luma ready";
    case FrameState::filtering:
      return "filtering";
    case FrameState::making:
      return "making";
    case FrameState::made:
      return "made";
    case FrameState::writing:
      return "writing";
    case FrameState::written:
      return "written";
  }
  return "?";
}

FrameHandOver::FrameHandOver(int32_t slots, int32_t workers, int32_t max_stripes)
    : slots_(slots), workers_(workers), max_stripes_(max_stripes), slots_state_(static_cast<size_t>(slots)) {}

std::optional<FrameState> FrameHandOver::state_of(int64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (slot(n).frame != n) return std::nullopt;
  return slot(n).state;
}

// Every change of a frame's state, and the wake-up of whoever waits for the new one. A move from any
// other state is a fault of the run itself.
void FrameHandOver::move(int64_t n, FrameState from, FrameState to) {
  Slot& s = slot(n);
  if (s.frame != n || s.state != from) {
    throw std::logic_error("frame " + std::to_string(n + 1) + " moved to " + frame_state_name(to) + " from " +
                           (s.frame == n ? frame_state_name(s.state) : "another frame's slot") + ", not from " +
                           frame_state_name(from));
  }
  s.state = to;
  switch (to) {
    case FrameState::free:
      reader_cv_.notify_one();
      break;
    case FrameState::read:
    case FrameState::luma_ready:
      work_cv_.notify_all();
      break;
    case FrameState::made:
      writer_cv_.notify_one();
      break;
    default:
      break;
  }
}

bool FrameHandOver::take_slot(int64_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  reader_cv_.wait(lock, [&] { return closed_ || slot(n).state == FrameState::free; });
  if (closed_) return false;
  slot(n).frame = n;  // the one place a slot changes frames, while no thread holds it
  move(n, FrameState::free, FrameState::reading);
  return true;
}

void FrameHandOver::read_done(int64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  move(n, FrameState::reading, FrameState::read);
}

void FrameHandOver::clip_ended(int64_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  clip_frames_ = frames;
  if (holds(frames, FrameState::reading)) move(frames, FrameState::reading, FrameState::free);
  // The last frame can now be filtered, and the frames left are cut into stripes.
  work_cv_.notify_all();
  writer_cv_.notify_one();
}

bool FrameHandOver::next_job(FrameJob& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!closed_ && !take_job(job)) work_cv_.wait(lock);
  return !closed_;
}

void FrameHandOver::converted(int64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  move(n, FrameState::converting, FrameState::luma_ready);
}

bool FrameHandOver::stripe_done(int64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& s = slot(n);
  if (s.frame == n && s.state == FrameState::filtering && --s.stripes_pending > 0) return false;
  move(n, FrameState::filtering, FrameState::making);
  return true;
}

void FrameHandOver::made(int64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  move(n, FrameState::making, FrameState::made);
  // The frame before it may have waited for this frame alone.
  release_if_unread(n - 1);
}

FrameHandOver::Turn FrameHandOver::next_to_write(int64_t n, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  writer_cv_.wait_for(lock, wait, [&] { return closed_ || holds(n, FrameState::made) || clip_ends_before(n); });
  if (closed_) return Turn::closed;
  if (holds(n, FrameState::made)) {
    move(n, FrameState::made, FrameState::writing);
    return Turn::write;
  }
  return clip_ends_before(n) ? Turn::end : Turn::not_yet;
}

void FrameHandOver::written(int64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  move(n, FrameState::writing, FrameState::written);
  release_if_unread(n);
}

void FrameHandOver::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  reader_cv_.notify_all();
  work_cv_.notify_all();
  writer_cv_.notify_all();
}

// Frame n's luma is converted, and stays until the frame is released.
bool FrameHandOver::luma_readable(int64_t n) {
  const Slot& s = slot(n);
  return s.frame == n && at_least(s.state, FrameState::luma_ready);
}

// Whether frame n is done with its neighbours' luma, or never reads it: n is beyond either end of the
// clip, made (its filter and the still-area stage of its making both read the neighbours), or
// released (its slot free, or taken by a later frame).
bool FrameHandOver::neighbours_done_with(int64_t n) {
  if (n < 0 || clip_ends_before(n)) return true;
  const Slot& s = slot(n);
  if (s.frame < n) return false;  // not read yet: its filter is still to come
  if (s.frame > n) return true;
  return s.state == FrameState::free || at_least(s.state, FrameState::made);
}

// The one move that frees a slot. A written frame is still read by its neighbours, which compare with
// it as they are filtered and made: the frame after it (filtered after it, often) and the frame
// before it. Its slot goes back to the reader only once both are made or do not exist.
void FrameHandOver::release_if_unread(int64_t n) {
  if (n < 0 || !holds(n, FrameState::written)) return;
  if (!neighbours_done_with(n - 1) || !neighbours_done_with(n + 1)) return;
  move(n, FrameState::written, FrameState::free);
}

int64_t FrameHandOver::oldest_held() const {
  int64_t oldest = std::numeric_limits<int64_t>::max();
  for (const Slot& s : slots_state_) {
    if (s.state != FrameState::free) oldest = std::min(oldest, s.frame);
  }
  return oldest;
}

// Jobs in the order of the frames, the oldest first, so that the writer waits as little as it can:
// a conversion as soon as a frame is read, a frame's filter once its own luma and its neighbours'
// are there (the next frame's, or the clip ends with it).
bool FrameHandOver::take_job(FrameJob& job) {
  const int64_t oldest = oldest_held();
  if (oldest == std::numeric_limits<int64_t>::max()) return false;
  for (int64_t n = oldest; n < oldest + slots_; ++n) {
    Slot& s = slot(n);
    if (s.frame != n) continue;
    if (s.state == FrameState::read) {
      move(n, FrameState::read, FrameState::converting);
      job = FrameJob{FrameJob::Kind::convert, n, 0, 1, false};
      return true;
    }
    if (s.state == FrameState::luma_ready && (n == 0 || luma_readable(n - 1)) &&
        (luma_readable(n + 1) || clip_ends_before(n + 1))) {
      s.stripes = stripes_for(n);
      s.stripes_handed = 0;
      s.stripes_pending = s.stripes;
      move(n, FrameState::luma_ready, FrameState::filtering);
      if (s.stripes > 1) work_cv_.notify_all();
    }
    if (s.state == FrameState::filtering && s.stripes_handed < s.stripes) {
      job = FrameJob{FrameJob::Kind::filter, n, s.stripes_handed++, s.stripes, !clip_ends_before(n + 1)};
      return true;
    }
  }
  return false;
}

// Whole frames while there are at least as many frames left as workers; then, at the end of the clip
// and for a clip shorter than that, the frames left are cut into stripes, so that every worker has a
// share.
int32_t FrameHandOver::stripes_for(int64_t n) const {
  if (!clip_frames_) return 1;
  const int64_t left = *clip_frames_ - n;
  if (left >= workers_) return 1;
  const int64_t wanted = (workers_ + left - 1) / left;
  return static_cast<int32_t>(std::min<int64_t>(wanted, max_stripes_));
}

}  // namespace tool
