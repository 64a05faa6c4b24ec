#include "tool/output/output_stage.h"

#include <stdexcept>
#include <utility>

#include "tool/formats/yc_frame.h"
#include "tool/output/change_cap.h"
#include "tool/output/show_frames.h"

namespace tool {
namespace {

int32_t steps_per_level(const StreamHeader& header) { return int32_t{1} << (header.layout.colour->bit_depth - 8); }

}  // namespace

OutputStage::OutputStage(std::unique_ptr<Y4mCodec> source, const OutputSettings& settings)
    : settings_(settings), header_(&source->header()), stats_(steps_per_level(*header_)) {
  if (settings_.any()) tables_.emplace(header_->layout.colour->bit_depth);
  if (settings_.max_change) max_steps_ = level_steps(*settings_.max_change, header_->layout.colour->bit_depth);
  source_ = std::move(source);
}

OutputStage::OutputStage(std::unique_ptr<RawCodec> source, const OutputSettings& settings)
    : source_(std::move(source)), settings_(settings), max_steps_(settings.max_change), stats_(1) {
  if (settings_.show != ShowMode::none) throw std::logic_error("raw frames cannot be shown");
}

void OutputStage::write_header(OutputStream& out) {
  if (settings_.show == ShowMode::none) {
    source_->write_header(out);
  } else {
    Y4mWriter(out).write_header(show_header_line(*header_, settings_.show));
  }
}

int64_t OutputStage::write_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch, OutputStream& out) {
  if (!settings_.any()) return source_->write_frame(input, result, pitch, out);
  return header_ ? write_y4m_frame(input, result, pitch, out) : write_raw_frame(input, result, pitch, out);
}

int64_t OutputStage::write_y4m_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch,
                                     OutputStream& out) {
  const FrameLayout& layout = header_->layout;
  const int64_t replaced = yc_to_frame(layout, *tables_, input.data.data(), result, pitch, output_);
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
      make_mask_frame(layout, *tables_, input.data.data(), result, pitch, shown_);
      break;
    case ShowMode::side_by_side:
      make_side_by_side_frame(layout, input.data.data(), output_.data(), shown_);
      break;
  }
  Y4mWriter(out).write_frame(input.marker_params, shown_);
  return replaced;
}

int64_t OutputStage::write_raw_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch,
                                     OutputStream& out) {
  const RawSize size{width(), height()};
  yc_to_raw_frame(size, result, pitch, output_);
  int64_t replaced = 0;
  for (size_t i = 0; i < output_.size(); i += RAW_PIXEL_BYTES) {
    replaced += output_[i] != input.data[i] || output_[i + 1] != input.data[i + 1];
  }
  if (max_steps_) cap_raw_luma_changes(size, input.data.data(), output_.data(), *max_steps_);
  if (settings_.stats) count_raw_luma_changes(size, input.data.data(), output_.data(), replaced, stats_);
  out.write(output_.data(), output_.size());
  return replaced;
}

}  // namespace tool
