/*
 * Puts the output settings around a plain sink. make_frame has the plain sink build the output,
 * caps that in place and then draws the shown frame from the capped bytes, so the order of these
 * steps decides what is seen. write_made_frame comes later for the same frame: it counts from the
 * output and writes either that or the shown frame.
 */
#include "tool/output/output_stage.h"

#include <utility>

#include "tool/output/change_cap.h"
#include "tool/output/show_frames.h"

namespace tool {

// layout_ refers into the sink that plain_ owns. It is read through plain_ because the parameter
// is empty after the move, so plain_ must stay declared before layout_, and layout_ before stats_.
OutputStage::OutputStage(std::unique_ptr<PlainSink> plain, const OutputSettings& settings,
                         std::shared_ptr<CapsByFrame> auto_caps)
    : plain_(std::move(plain)),
      layout_(plain_->layout()),
      settings_(settings),
      auto_caps_(std::move(auto_caps)),
      stats_(layout_.steps_per_level) {
  if (settings_.max_change) max_steps_ = cap_steps(layout_, *settings_.max_change);
  // Refuses a layout that cannot be shown before anything is written.
  if (settings_.show != ShowMode::none) shown_layout(layout_, settings_.show);
}

void OutputStage::write_header(OutputStream& out) {
  if (settings_.show == ShowMode::none) {
    plain_->write_header(out);
  } else {
    plain_->write_stream_header(out, shown_layout(layout_, settings_.show));
  }
}

void OutputStage::make_frame(const StreamFrame& input, const LumaPlanes& luma, MadeFrame& made) const {
  plain_->make_frame(input, luma, made);
  // Under auto's caps, what counts as replaced is what they let change: nothing where they leave the
  // clip as it came.
  if (auto_caps_) {
    made.replaced = cap_luma_changes_by_block(layout_, input.data.data(), made.output.data(),
                                              *auto_caps_->caps(input.number), luma.settled, luma.pitch);
  } else if (max_steps_) {
    cap_luma_changes(layout_, input.data.data(), made.output.data(), *max_steps_, luma.settled, luma.pitch);
  }
  switch (settings_.show) {
    case ShowMode::none:
      break;
    case ShowMode::changes:
      make_changes_frame(layout_, input.data.data(), made.output.data(), made.shown);
      break;
    case ShowMode::mask:
      // The mask is drawn from the luma before and after the filter, so a sample that a cap held
      // at its input value still shows white.
      make_mask_frame(layout_, luma, made.shown);
      break;
    case ShowMode::side_by_side:
      make_side_by_side_frame(layout_, input.data.data(), made.output.data(), made.shown);
      break;
  }
}

int64_t OutputStage::write_made_frame(const StreamFrame& input, const MadeFrame& made, OutputStream& out) {
  // make_frame looks the caps up by this same number, so they may go only once the frame is made.
  if (auto_caps_) auto_caps_->drop_through(input.number);
  if (settings_.stats) count_luma_changes(layout_, input.data.data(), made.output.data(), made.replaced, stats_);
  plain_->write_frame_bytes(input, settings_.show == ShowMode::none ? made.output : made.shown, out);
  return made.replaced;
}

}  // namespace tool
