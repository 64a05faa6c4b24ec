// Progress on a terminal: frames done and frames per second on one line of standard error,
// refreshed a few times a second. Silent when disabled (not a terminal, or --quiet).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace tool {

class Progress {
 public:
  Progress(bool enabled, std::FILE* stream);
  void frame_done();
  // Ends the line; call once when the run ends, also after an error.
  void finish();

 private:
  void show(bool final_line);
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  std::FILE* stream_;
  int64_t frames_ = 0;
  Clock::time_point start_;
  Clock::time_point last_shown_;
  bool shown_ = false;
};

}  // namespace tool
