/*
 * Turns frame counts and elapsed time into status text and prints it at a limited pace. frame_done
 * and measuring share one time stamp, so either prints only once the display's interval has passed
 * since the last line from both. The text comes from free functions that take plain numbers, while
 * show does the writing and remembers the width of the open terminal line. finish or
 * finish_with_summary ends the output by switching the display off, after which these calls print
 * nothing.
 */
#include "tool/run/progress.h"

#include <algorithm>
#include <cmath>

namespace tool {
namespace {

// A terminal line is refreshed often enough to look alive; a log gets a line a second.
constexpr std::chrono::milliseconds TERMINAL_REFRESH{250};
constexpr std::chrono::milliseconds LINE_INTERVAL{1000};

// value with a fixed number of decimals.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// H:MM:SS, the hours as many as it takes.
std::string clock_time(int64_t seconds) {
  // 3725 seconds: 3725 / 3600 is 1, 62 % 60 is 2 and 3725 % 60 is 5, so 1:02:05.
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

// Zero stands for no time elapsed yet; progress_text then leaves the eta out instead of dividing
// by it.
double rate(int64_t frames, double seconds) { return seconds > 0 ? static_cast<double>(frames) / seconds : 0.0; }

}  // namespace

ProgressDisplay choose_progress_display(bool quiet, bool progress_option, bool stderr_is_terminal) {
  if (quiet) return ProgressDisplay::off;
  if (stderr_is_terminal) return ProgressDisplay::terminal;
  return progress_option ? ProgressDisplay::lines : ProgressDisplay::off;
}

std::string progress_text(int64_t frames, std::optional<int64_t> expected, double seconds) {
  const double fps = rate(frames, seconds);
  const std::string speed = fixed(fps, 1) + " fps";
  if (!expected) return std::to_string(frames) + " frames, " + speed;
  // A stream whose markers carry parameters holds fewer frames than estimated, never more, but a file
  // may grow while it is read.
  const int64_t total = std::max(*expected, frames);
  // Tenths cut down, so that 100% means done.
  const double share =
      total > 0 ? std::floor(1000.0 * static_cast<double>(frames) / static_cast<double>(total)) / 10.0 : 0.0;
  // With 1999 of 2000 frames done the share is floor(999.5) / 10, so 99.9% where rounding would
  // show 100.0%.
  std::string text =
      "[" + fixed(share, 1) + "%] " + std::to_string(frames) + "/" + std::to_string(total) + " frames, " + speed;
  // Assumes the average speed so far holds: 900 frames left at 30 fps give 0:00:30.
  if (fps > 0) text += ", eta " + clock_time(std::llround(static_cast<double>(total - frames) / fps));
  return text;
}

std::string position_text(int64_t frames, double frame_rate, double seconds) {
  const double position = frame_rate > 0 ? static_cast<double>(frames) / frame_rate : 0.0;
  // Rounded to tenths before it is split, so a carry reaches the minutes: 59.96 s is 600 tenths,
  // shown as 0:01:00.0.
  const int64_t tenths = std::llround(position * 10);
  std::string text = "at " + clock_time(tenths / 10) + "." + std::to_string(tenths % 10);
  if (seconds > 0) text += ", " + fixed(position / seconds, 1) + "x realtime";
  return text;
}

std::string summary_text(int64_t frames, double seconds, int64_t samples_replaced, int64_t luma_samples) {
  const double samples = static_cast<double>(frames) * static_cast<double>(luma_samples);
  const double share = samples > 0 ? 100.0 * static_cast<double>(samples_replaced) / samples : 0.0;
  const int64_t tenths = std::llround(std::max(0.0, seconds) * 10);
  return std::to_string(frames) + " frames in " + clock_time(tenths / 10) + "." + std::to_string(tenths % 10) + ", " +
         fixed(rate(frames, seconds), 1) + " fps, " + fixed(share, 2) + "% of luma samples replaced";
}

Progress::Progress(bool enabled, std::FILE* stream)
    : Progress(enabled ? ProgressDisplay::terminal : ProgressDisplay::off, stream) {}

// last_shown_ begins at the start time, so frame_done shows nothing until a full interval has
// passed.
Progress::Progress(ProgressDisplay display, std::FILE* stream)
    : display_(display), stream_(stream), start_(Clock::now()), last_shown_(start_) {}

double Progress::seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

void Progress::frame_done() {
  ++frames_;
  if (display_ == ProgressDisplay::off) return;
  const auto interval = display_ == ProgressDisplay::terminal ? TERMINAL_REFRESH : LINE_INTERVAL;
  if (Clock::now() - last_shown_ < interval) return;
  last_shown_ = Clock::now();
  show(text(), display_ == ProgressDisplay::lines);
}

// Leaves frames_ alone: frames read ahead do not count as done.
void Progress::measuring(int64_t frames) {
  if (display_ == ProgressDisplay::off) return;
  const auto interval = display_ == ProgressDisplay::terminal ? TERMINAL_REFRESH : LINE_INTERVAL;
  if (Clock::now() - last_shown_ < interval) return;
  last_shown_ = Clock::now();
  show("measuring the dots: " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") + " read ahead",
       display_ == ProgressDisplay::lines);
}

void Progress::finish() {
  // The terminal's line is brought up to date and ended, so that a message can follow.
  if (display_ == ProgressDisplay::terminal && (shown_length_ > 0 || frames_ > 0)) {
    // The pace limit is skipped here, so the last count is shown even if frame_done held it back.
    show(text(), true);
  }
  display_ = ProgressDisplay::off;
}

void Progress::finish_with_summary(int64_t samples_replaced, int64_t luma_samples, const std::string& note) {
  if (display_ != ProgressDisplay::off) {
    const std::string summary = summary_text(frames_, seconds(), samples_replaced, luma_samples);
    show(note.empty() ? summary : summary + "; " + note, true);
  }
  // A later finish finds the display off and adds no second line.
  display_ = ProgressDisplay::off;
}

std::string Progress::text() const {
  const double elapsed = seconds();
  std::string text = progress_text(frames_, expected_, elapsed);
  if (frame_rate_) text += ", " + position_text(frames_, *frame_rate_, elapsed);
  return text;
}

void Progress::show(const std::string& text, bool line_end) {
  std::string line = "veltrane: " + text;
  if (display_ == ProgressDisplay::terminal) {
    const size_t length = line.size();
    // A carriage return does not erase, so a shorter text is padded over the old one: 52
    // characters after 60 get 8 spaces.
    if (length < shown_length_) line.append(shown_length_ - length, ' ');
    line = "\r" + line;
    // The unpadded length is kept, or zero after a line end, when there is nothing left to cover.
    shown_length_ = line_end ? 0 : length;
  }
  if (line_end) line += "\n";
  std::fputs(line.c_str(), stream_);
  std::fflush(stream_);
}

}  // namespace tool
