/*
 * Sends the header and then each frame straight to the output stream, both calls building their
 * text in the one reused line_, so write_header must come before the first write_frame.
 */
#include "tool/y4m_writer.h"

namespace tool {

void Y4mWriter::write_header(const std::string& header_line) {
  line_ = header_line;
  line_ += '\n';
  out_.write(reinterpret_cast<const uint8_t*>(line_.data()), line_.size());
}

void Y4mWriter::write_frame(const std::string& marker_params, const std::vector<uint8_t>& data) {
  line_ = "FRAME";
  line_ += marker_params;
  line_ += '\n';
  out_.write(reinterpret_cast<const uint8_t*>(line_.data()), line_.size());
  out_.write(data.data(), data.size());
}

}  // namespace tool
