#include "tool/output/output_stage.h"

#include <stdexcept>
#include <utility>

#include "tool/output/change_cap.h"
#include "tool/output/show_frames.h"

namespace tool {

OutputStage::OutputStage(std::unique_ptr<Y4mSink> plain, const OutputSettings& settings)
    : y4m_(std::move(plain)),
      plain_(*y4m_),
      settings_(settings),
      stats_(level_steps(1, y4m_->header().layout.colour->bit_depth)) {
  if (settings_.max_change) max_steps_ = level_steps(*settings_.max_change, y4m_->header().layout.colour->bit_depth);
}

OutputStage::OutputStage(std::unique_ptr<RawSink> plain, const OutputSettings& settings)
    : raw_(std::move(plain)), plain_(*raw_), settings_(settings), max_steps_(settings.max_change), stats_(1) {
  if (settings_.show != ShowMode::none) throw std::logic_error("raw frames cannot be shown");
}

void OutputStage::write_header(OutputStream& out) {
  if (settings_.show == ShowMode::none) {
    plain_.write_header(out);
  } else {
    Y4mWriter(out).write_header(show_header_line(y4m_->header(), settings_.show));
  }
}

int64_t OutputStage::write_frame(const StreamFrame& input, const LumaPlanes& luma, OutputStream& out) {
  if (!settings_.any()) return plain_.write_frame(input, luma, out);
  return y4m_ ? write_y4m_frame(input, luma, out) : write_raw_frame(input, luma, out);
}

int64_t OutputStage::write_y4m_frame(const StreamFrame& input, const LumaPlanes& luma, OutputStream& out) {
  const FrameLayout& layout = y4m_->header().layout;
  const int64_t replaced = y4m_->make_frame(input, luma, output_);
  if (max_steps_) cap_luma_changes(layout, input.data.data(), output_.data(), *max_steps_);
  if (settings_.stats) count_luma_changes(layout, input.data.data(), output_.data(), replaced, stats_);
  switch (settings_.show) {
    case ShowMode::none:
      Y4mWriter(out).write_frame(input.marker_params, output_);
      return replaced;
    case ShowMode::changes:
      make_changes_frame(layout, input.data.data(), output_.data(), shown_);
      break;
    case ShowMode::mask:
      make_mask_frame(layout, luma, shown_);
      break;
    case ShowMode::side_by_side:
      make_side_by_side_frame(layout, input.data.data(), output_.data(), shown_);
      break;
  }
  Y4mWriter(out).write_frame(input.marker_params, shown_);
  return replaced;
}

int64_t OutputStage::write_raw_frame(const StreamFrame& input, const LumaPlanes& luma, OutputStream& out) {
  const RawSize size = raw_->size();
  const int64_t replaced = raw_->make_frame(input, luma, output_);
  if (max_steps_) cap_raw_luma_changes(size, input.data.data(), output_.data(), *max_steps_);
  if (settings_.stats) count_raw_luma_changes(size, input.data.data(), output_.data(), replaced, stats_);
  out.write(output_.data(), output_.size());
  return replaced;
}

}  // namespace tool
