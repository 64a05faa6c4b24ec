#include "tool/output/output_stage.h"

#include <stdexcept>
#include <utility>

#include "tool/output/change_cap.h"
#include "tool/output/show_frames.h"

namespace tool {

OutputStage::OutputStage(std::unique_ptr<Y4mSink> plain, const OutputSettings& settings,
                         std::shared_ptr<CapsByFrame> auto_caps)
    : y4m_(std::move(plain)),
      plain_(*y4m_),
      settings_(settings),
      auto_caps_(std::move(auto_caps)),
      stats_(level_steps(1, y4m_->header().layout.colour->bit_depth)) {
  if (settings_.max_change && *settings_.max_change < UNCAPPED_LEVELS) {
    max_steps_ = level_steps(*settings_.max_change, y4m_->header().layout.colour->bit_depth);
  }
}

OutputStage::OutputStage(std::unique_ptr<RawSink> plain, const OutputSettings& settings,
                         std::shared_ptr<CapsByFrame> auto_caps)
    : raw_(std::move(plain)),
      plain_(*raw_),
      settings_(settings),
      auto_caps_(std::move(auto_caps)),
      max_steps_(settings.max_change),
      stats_(1) {
  if (settings_.show != ShowMode::none) throw std::logic_error("raw frames cannot be shown");
}

void OutputStage::write_header(OutputStream& out) {
  if (settings_.show == ShowMode::none) {
    plain_.write_header(out);
  } else {
    Y4mWriter(out).write_header(show_header_line(y4m_->header(), settings_.show));
  }
}

void OutputStage::make_frame(const StreamFrame& input, const LumaPlanes& luma, MadeFrame& made) const {
  if (y4m_) {
    make_y4m_frame(input, luma, made);
    return;
  }
  raw_->make_frame(input, luma, made);
  if (auto_caps_) {
    made.replaced = cap_raw_luma_changes_by_block(raw_->size(), input.data.data(), made.output.data(),
                                                  *auto_caps_->caps(input.number));
  } else if (max_steps_) {
    cap_raw_luma_changes(raw_->size(), input.data.data(), made.output.data(), *max_steps_);
  }
}

void OutputStage::make_y4m_frame(const StreamFrame& input, const LumaPlanes& luma, MadeFrame& made) const {
  const FrameLayout& layout = y4m_->header().layout;
  y4m_->make_frame(input, luma, made);
  // Under auto's caps, what counts as replaced is what they let the filter change: nothing where they
  // leave the clip as it came.
  if (auto_caps_) {
    made.replaced =
        cap_luma_changes_by_block(layout, input.data.data(), made.output.data(), *auto_caps_->caps(input.number));
  } else if (max_steps_) {
    cap_luma_changes(layout, input.data.data(), made.output.data(), *max_steps_);
  }
  switch (settings_.show) {
    case ShowMode::none:
      break;
    case ShowMode::changes:
      make_changes_frame(layout, y4m_->header().range, input.data.data(), made.output.data(), made.shown);
      break;
    case ShowMode::mask:
      make_mask_frame(layout, y4m_->header().range, luma, made.shown);
      break;
    case ShowMode::side_by_side:
      make_side_by_side_frame(layout, input.data.data(), made.output.data(), made.shown);
      break;
  }
}

int64_t OutputStage::write_made_frame(const StreamFrame& input, const MadeFrame& made, OutputStream& out) {
  if (auto_caps_) auto_caps_->drop_through(input.number);
  if (!settings_.any() && !auto_caps_) return plain_.write_made_frame(input, made, out);
  if (!y4m_) {
    if (settings_.stats) {
      count_raw_luma_changes(raw_->size(), input.data.data(), made.output.data(), made.replaced, stats_);
    }
    out.write(made.output.data(), made.output.size());
    return made.replaced;
  }
  if (settings_.stats) {
    count_luma_changes(y4m_->header().layout, input.data.data(), made.output.data(), made.replaced, stats_);
  }
  Y4mWriter(out).write_frame(input.marker_params, settings_.show == ShowMode::none ? made.output : made.shown);
  return made.replaced;
}

}  // namespace tool
