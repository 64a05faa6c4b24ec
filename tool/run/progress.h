// Progress of a filter run on standard error, and the line that sums it up.
//
// On a terminal one line, rewritten a few times a second: frames done and frames per second, and when
// the length of the input is known (a regular file) the share done, the total and the time left, as
// x264 shows them:
//   veltrane: [24.7%] 74/300 frames, 88.8 fps, eta 0:00:03
// With --progress and standard error not a terminal (a log file, a pipe), the same text as a line of
// its own once a second, without carriage returns. At the end of a run that went through, one line:
//   veltrane: 300 frames in 0:00:03.4, 88.8 fps, 2.41% of luma samples replaced
// Nothing at all with --quiet, or off a terminal without --progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tool {

enum class ProgressDisplay {
  off,
  terminal,  // one line rewritten in place
  lines,     // a line a second
};

ProgressDisplay choose_progress_display(bool quiet, bool progress_option, bool stderr_is_terminal);

// The texts, without the program's name and line end. expected is the estimated length of the input
// in frames: the total shown never falls below the frames done, and the share never passes 100%.
std::string progress_text(int64_t frames, std::optional<int64_t> expected, double seconds);
// Where the frames done reach in the video at frame_rate frames a second, and how fast against
// real time: "at 0:01:02.5, 2.4x realtime".
std::string position_text(int64_t frames, double frame_rate, double seconds);
// luma_samples: per frame. The share is 0 when no sample went through.
std::string summary_text(int64_t frames, double seconds, int64_t samples_replaced, int64_t luma_samples);

class Progress {
 public:
  // Shown on a terminal when enabled: for runs that choose no more than that.
  Progress(bool enabled, std::FILE* stream);
  Progress(ProgressDisplay display, std::FILE* stream);
  // The input's estimated length, when it is known.
  void expect_frames(int64_t frames) { expected_ = frames; }
  // The video's frame rate, when it is known: the display then shows the position as a time, and
  // the speed against real time.
  void set_frame_rate(double frames_per_second) { frame_rate_ = frames_per_second; }
  void frame_done();
  // Before the first frame is done: frames read ahead to measure the dots, shown as progress is
  // ("measuring the dots: 37 frames read ahead").
  void measuring(int64_t frames);
  // Ends the display; call once when the run ends, also after an error.
  void finish();
  // Ends the display of a run that went through with its summary line, and the note after it
  // ("; note") where there is one.
  void finish_with_summary(int64_t samples_replaced, int64_t luma_samples, const std::string& note = "");

 private:
  using Clock = std::chrono::steady_clock;
  double seconds() const;
  void show(const std::string& text, bool line_end);
  ProgressDisplay display_;
  std::FILE* stream_;
  std::string text() const;
  std::optional<int64_t> expected_;
  std::optional<double> frame_rate_;
  int64_t frames_ = 0;
  Clock::time_point start_;
  Clock::time_point last_shown_;
  size_t shown_length_ = 0;  // of the line on the terminal, which a shorter one must cover
};

}  // namespace tool
