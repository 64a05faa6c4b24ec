/*
 * Measures dots in a clip, either once over its first frames or continuously ahead of the run, and
 * words the findings. measure_frames feeds one meter and returns its result. AutoCapSource stands
 * between a source and the run: it measures half a window ahead, through a second reader if it has
 * one and otherwise by holding frames back, and stores each frame's caps under its number before
 * handing the frame out. The text functions turn the same measurement into a note or a suggested
 * setting.
 */
#include "tool/run/dot_look.h"

#include <new>
#include <utility>

#include "tool/system/interruption.h"
#include "tool/system/tool_error.h"

namespace tool {
namespace {

std::string unmeasured_reason(const DotMeasurement& m) {
  switch (m.unmeasured) {
    case Unmeasured::too_few_frames:
      return "dots are told from motion over three frames at least";
    case Unmeasured::frames_too_small:
      return "frames of " + std::to_string(m.width) + "x" + std::to_string(m.height) +
             " are smaller than one measuring block, " + std::to_string(DotMeter::SMALLEST_WIDTH) + "x" +
             std::to_string(DotMeter::SMALLEST_HEIGHT);
    case Unmeasured::all_held:
      return "every frame is the same as the one before: nothing flips from frame to frame";
    case Unmeasured::nothing_still:
      break;
  }
  return std::string("no part of the picture held still over ") + (m.frames == 3 ? "three" : "four") + " frames";
}

std::string frames_text(int64_t frames) { return std::to_string(frames) + (frames == 1 ? " frame" : " frames"); }

}  // namespace

// frames is an upper limit: a source that ends sooner is measured over what it gave.
DotMeasurement measure_frames(FrameSource& source, int32_t frames, Progress& progress) {
  DotMeter meter(source.width(), source.height());
  std::vector<int16_t> luma(static_cast<size_t>(source.width()) * source.height());
  StreamFrame frame;
  for (int32_t f = 0; f < frames; ++f) {
    if (const int signal = stop_signal()) throw Interrupted(signal, 0);
    if (!source.read_frame(frame)) break;
    source.to_luma(frame, luma.data(), source.width());
    meter.add_editor_frame(luma.data(), source.width());
    progress.frame_done();
  }
  // Asked again because a stop during the last frame would otherwise be followed by a result as if
  // the look had run its course.
  if (const int signal = stop_signal()) throw Interrupted(signal, 0);
  // The meter is finished before its result is taken.
  meter.finish();
  return meter.result();
}

AutoCapSource::AutoCapSource(FrameSource& source, std::unique_ptr<FrameSource> lead, int32_t window, CapScale scale,
                             std::shared_ptr<CapsByFrame> caps, Progress& progress)
    : source_(source),
      lead_(std::move(lead)),
      half_window_(window / 2),
      caps_(std::move(caps)),
      progress_(progress),
      meter_(source.width(), source.height()),
      regions_(window / 2, scale),
      luma_(static_cast<size_t>(source.width()) * source.height()) {
  if (lead_) return;
  // A pipe's frames ahead: frame n and the half window after it, and the one being read.
  const int64_t frames = int64_t{half_window_} + 2;
  try {
    // The buffers are made up front, so that a lack of memory shows here, with advice, rather than
    // in the middle of a run. A window of 24 takes 12 + 2 = 14 frames.
    spare_.resize(static_cast<size_t>(frames));
    for (StreamFrame& frame : spare_) frame.data.resize(source.frame_bytes());
  } catch (const std::bad_alloc&) {
    // What was obtained is given back first, so that there is memory for building the message.
    spare_.clear();
    spare_.shrink_to_fit();
    // Rounded up to whole units of 2^20 bytes: 14 frames of 622080 bytes are 8.3 of them and read
    // as 9.
    const int64_t megabytes = (frames * static_cast<int64_t>(source.frame_bytes()) + (1 << 20) - 1) >> 20;
    throw IoError("out of memory: --max-change auto holds " + std::to_string(frames) + " frames of a pipe (" +
                  std::to_string(megabytes) + " MB) for a window of " + std::to_string(window) +
                  " frames; a smaller --measure-frames needs less");
  }
}

// Reads and measures one frame ahead. With a second reader the frame is needed for measuring
// alone, so one buffer serves throughout; without one it is read into the last spare, which moves
// to held_ if the read succeeds and stays a spare if not. A failed read counts as the end of the
// lead.
bool AutoCapSource::lead_one() {
  StreamFrame* frame = &lead_frame_;
  if (!lead_) {
    if (spare_.empty()) spare_.emplace_back();
    frame = &spare_.back();
  }
  bool got = false;
  try {
    got = (lead_ ? *lead_ : source_).read_frame(*frame);
  } catch (const ToolError&) {
    // The frames before it are the run's still; a pipe's problem waits for the run to reach it, a
    // file's the run meets in its own reading.
    if (!lead_) lead_problem_ = std::current_exception();
  }
  if (got) {
    (lead_ ? *lead_ : source_).to_luma(*frame, luma_.data(), width());
    meter_.add_editor_frame(luma_.data(), width());
    ++measured_;
    // One scene is queued per measured frame, and read_frame takes one off per frame given, which
    // keeps the two in step.
    scenes_.push_back(meter_.scene());
    if (!lead_) {
      held_.push_back(std::move(*frame));
      spare_.pop_back();
    }
  } else {
    lead_ended_ = true;
    meter_.finish();
  }
  // The groups are taken after either branch, so that any that finish() completes reach regions_
  // too.
  regions_.add_groups(meter_.columns(), meter_.rows(), meter_.take_groups());
  return got;
}

void AutoCapSource::lead_through(int64_t frame) {
  // measured_ is a count and frame an index, hence <=: with a half window of 12, the first call
  // measures frames 0 to 12, and later calls one more each until the lead ends.
  while (!lead_ended_ && measured_ <= frame) {
    // A stop request ends the reading ahead; the run stops at its next frame.
    if (stop_signal() != 0) return;
    // Measuring is reported just before the first frame is given.
    if (lead_one() && given_ == 0) progress_.measuring(measured_);
  }
}

// The lead has to go first: it fills held_ for a pipe and gathers the groups that caps_for draws
// on. For a file, the frame itself comes from the run's own reader, which the lead does not move.
bool AutoCapSource::read_frame(StreamFrame& frame) {
  lead_through(given_ + half_window_);
  bool got = false;
  if (lead_) {
    got = source_.read_frame(frame);
  } else if (!held_.empty()) {
    // The held frame's buffer goes to the run, the run's old one back to the spares.
    std::swap(frame, held_.front());
    spare_.push_back(std::move(held_.front()));
    held_.pop_front();
    got = true;
  } else if (lead_problem_) {
    // held_ is empty by now, so the frames read before the problem have all been given out.
    std::rethrow_exception(lead_problem_);
  }
  if (!got) return false;
  frame.number = given_;
  // The frames read ahead past the end of a file's lead (it grew meanwhile) have no caps.
  const int64_t scene = scenes_.empty() ? -1 : scenes_.front();
  if (!scenes_.empty()) scenes_.pop_front();
  // The totals are read from the map before it is moved into caps_, and it is put there before
  // returning, so that the caps can be found as soon as the run has the frame.
  CapMap map = regions_.caps_for(given_, scene);
  capped_blocks_ += map.capped_blocks;
  blocks_ += int64_t{map.columns} * map.rows;
  largest_cap_hundredths_ = std::max(largest_cap_hundredths_, map.largest_hundredths);
  caps_->put(given_, std::move(map));
  ++given_;
  // given_ already names the next frame, so what that one needs is kept.
  regions_.forget_before(given_);
  return true;
}

std::string AutoCapSource::note() const {
  const DotMeasurement m = measurement();
  // No capped block in the whole run means the clip was left alone. Past this branch blocks_ is
  // above 0, so the share can be divided: 300 of 1200 blocks give 2500 hundredths of a percent.
  if (capped_blocks_ == 0) {
    if (!m.measurable()) return "no measurable dots (" + unmeasured_reason(m) + "): clip left as it came";
    return "dots " + hundredths_text(m.amplitude_hundredths) + " levels, too faint: clip left as it came";
  }
  return "dots " + hundredths_text(m.amplitude_hundredths) + " levels, caps up to " +
         hundredths_text(largest_cap_hundredths_) + " levels on " + hundredths_text(capped_blocks_ * 10000 / blocks_) +
         "% of the picture";
}

int32_t chosen_cap(const DotMeasurement& m, bool raw) {
  if (m.cap_hundredths == 0) return 0;
  // Rounded from the cap itself, so that the editor's finer units keep its precision.
  if (raw) return CapScale::editor_units().steps(m.cap_hundredths);
  // 250 hundredths round to 3 levels. A cap of 20 would round to 0, which callers take as leaving
  // the clip alone, so it is raised to 1.
  return std::max(1, (m.cap_hundredths + 50) / 100);
}

std::string measurement_text(const DotMeasurement& m, bool raw) {
  const std::string looked = " in " + frames_text(m.frames);
  if (!m.measurable()) {
    return "no measurable dots" + looked + " (" + unmeasured_reason(m) + "): leave the clip as it is\n";
  }
  std::string text = "dots " + hundredths_text(m.amplitude_hundredths) + " levels" + looked + ", still area used " +
                     hundredths_text(m.still_share_basis_points) + "%, steady detail " +
                     hundredths_text(m.detail_hundredths) + " levels; ";
  // The decision rests on the chosen cap, not on the amplitude, so the text and the suggested
  // setting cannot disagree.
  const int32_t cap = chosen_cap(m, raw);
  if (cap == 0) return text + "too faint to gain from filtering: leave the clip as it is\n";
  return text + "suggested cap --max-change " + std::to_string(cap) + "\n";
}

}  // namespace tool
