/*
 * Counts finished frames and rewrites one status line, at most once per REFRESH while frames
 * arrive and a last time at the end.
 */
#include "tool/progress.h"

namespace tool {
namespace {

constexpr std::chrono::milliseconds REFRESH{250};

}  // namespace

Progress::Progress(bool enabled, std::FILE* stream)
    : enabled_(enabled), stream_(stream), start_(Clock::now()), last_shown_(start_) {}

void Progress::frame_done() {
  ++frames_;
  if (enabled_ && Clock::now() - last_shown_ >= REFRESH) show(false);
}

void Progress::finish() {
  // A run too short for any refresh still gets its final line; clearing enabled_ afterwards makes
  // a second call print nothing.
  if (enabled_ && (shown_ || frames_ > 0)) show(true);
  enabled_ = false;
}

void Progress::show(bool final_line) {
  last_shown_ = Clock::now();
  const double seconds = std::chrono::duration<double>(last_shown_ - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0;
  // The carriage return overwrites the previous line, and the trailing spaces cover what a
  // slightly longer one left.
  std::fprintf(stream_, "\rveltrane: %lld frames, %.1f fps%s", static_cast<long long>(frames_), rate,
               final_line ? "\n" : "   ");
  std::fflush(stream_);
  shown_ = true;
}

}  // namespace tool
