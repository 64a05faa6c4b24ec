/*
 * Writes the stream header, then each frame that the link's timing marks as written, as its marker
 * line followed by its samples.
 */
#include "tool/media/trimmed_y4m.h"

namespace tool {

void TrimmedY4m::start(const std::string& header_line, const FrameShape& shape) {
  frame_bytes_ = static_cast<size_t>(shape.layout.frame_bytes);
  line_ = header_line + "\n";
  out_.write(reinterpret_cast<const uint8_t*>(line_.data()), line_.size());
}

void TrimmedY4m::frame(const std::string& marker_line, const uint8_t* data) {
  // The other streams' packets have no place in YUV4MPEG2.
  for (AVPacket* packet : link_.take_packets()) av_packet_free(&packet);
  // Popped for skipped frames too, so that timings and frames stay in step.
  if (!link_.pop_timing().written) return;
  line_ = marker_line + "\n";
  out_.write(reinterpret_cast<const uint8_t*>(line_.data()), line_.size());
  out_.write(data, frame_bytes_);
}

}  // namespace tool
