#include "tool/run/dot_look.h"

#include <utility>
#include <vector>

namespace tool {
namespace {

class MeasuredFrames {
 public:
  explicit MeasuredFrames(const FrameSource& source)
      : source_(source), meter_(source.width(), source.height()), luma_(size_t(source.width()) * source.height()) {}
  void add(const StreamFrame& frame) {
    source_.to_luma(frame, luma_.data(), source_.width());
    meter_.add_editor_frame(luma_.data(), source_.width());
  }
  DotMeasurement result() const { return meter_.result(); }

 private:
  const FrameSource& source_;
  DotMeter meter_;
  std::vector<int16_t> luma_;
};

std::string hundredths(int64_t value) {
  std::string digits = std::to_string(value % 100);
  if (digits.size() < 2) digits = "0" + digits;
  return std::to_string(value / 100) + "." + digits;
}

}  // namespace

DotMeasurement measure_frames(FrameSource& source, int32_t frames) {
  MeasuredFrames measured(source);
  StreamFrame frame;
  for (int32_t f = 0; f < frames && source.read_frame(frame); ++f) measured.add(frame);
  return measured.result();
}

LookAheadSource::LookAheadSource(FrameSource& source, int32_t window) : source_(source) {
  MeasuredFrames measured(source);
  for (int32_t f = 0; f < window; ++f) {
    StreamFrame frame;
    if (!source.read_frame(frame)) break;
    measured.add(frame);
    held_.push_back(std::move(frame));
  }
  measurement_ = measured.result();
}

bool LookAheadSource::read_frame(StreamFrame& frame) {
  if (held_.empty()) return source_.read_frame(frame);
  frame = std::move(held_.front());
  held_.pop_front();
  return true;
}

int32_t chosen_cap(const DotMeasurement& m, bool raw) {
  if (!raw) return m.suggested_cap;
  // Rounded from the amplitude itself, so that the editor's finer units keep its precision.
  if (m.suggested_cap == 0) return 0;
  const int64_t cap_hundredths = int64_t{m.amplitude_hundredths} * DotMeter::CAP_PER_AMPLITUDE / 100;
  return static_cast<int32_t>((cap_hundredths * 4096 + 219 * 50) / (219 * 100));
}

std::string auto_cap_note(const DotMeasurement& m, int32_t cap) {
  if (cap == 0) {
    return m.measurable() ? "dots " + hundredths(m.amplitude_hundredths) + " levels, too faint: clip left as it came"
                          : "no measurable dots: clip left as it came";
  }
  return "dots " + hundredths(m.amplitude_hundredths) + " levels, cap " + std::to_string(cap);
}

std::string measurement_text(const DotMeasurement& m, bool raw) {
  const std::string looked = " in " + std::to_string(m.frames) + " frames";
  if (!m.measurable()) {
    return "no measurable dots" + looked + " (no part of the picture held still over four frames): leave the clip " +
           "as it is\n";
  }
  std::string text = "dots " + hundredths(m.amplitude_hundredths) + " levels" + looked + ", still area used " +
                     hundredths(m.still_share_basis_points) + "%; ";
  const int32_t cap = chosen_cap(m, raw);
  if (cap == 0) return text + "too faint to gain from filtering: leave the clip as it is\n";
  return text + "suggested cap --max-change " + std::to_string(cap) + "\n";
}

}  // namespace tool
