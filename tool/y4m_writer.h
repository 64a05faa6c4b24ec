// Writes a YUV4MPEG2 stream: the stream header line as given, then each frame as a FRAME marker with
// its parameters and the planes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tool/byte_streams.h"

namespace tool {

class Y4mWriter {
 public:
  explicit Y4mWriter(OutputStream& out) : out_(out) {}
  // header_line without its line end, e.g. the input's header unchanged.
  void write_header(const std::string& header_line);
  // marker_params: empty, or the parameters after "FRAME" starting with a space.
  void write_frame(const std::string& marker_params, const std::vector<uint8_t>& data);

 private:
  OutputStream& out_;
  std::string line_;
};

}  // namespace tool
