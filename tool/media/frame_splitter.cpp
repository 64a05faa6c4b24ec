/*
 * Cuts a byte stream that arrives in pieces of any size into a header line and whole frames. write
 * switches between gathering a line and gathering a frame's bytes, and keeps unfinished ones
 * between calls. The first line fixes the frame size for the rest of the stream, and the consumer
 * gets start before any frame. The data handed to the consumer lies in a buffer that is reused, so
 * it must not be kept by pointer.
 */
#include "tool/media/frame_splitter.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "tool/system/tool_error.h"

namespace tool {

FrameShape parse_frame_shape(const std::string& header_line) {
  std::istringstream words(header_line);
  std::string word;
  words >> word;
  if (word != STREAM_SIGNATURE) throw InputError("not a YUV4MPEG2 stream header");
  int64_t width = 0;
  int64_t height = 0;
  const ColourSpace* colour = &default_colour_space();
  FrameShape shape;
  while (words >> word) {
    if (word[0] == 'W') width = std::stoll(word.substr(1));
    if (word[0] == 'H') height = std::stoll(word.substr(1));
    if (word[0] == 'C') colour = find_colour_space(word.substr(1));
    if (word == "XCOLORRANGE=FULL") shape.range = SampleRange::full;
  }
  // The size is checked while still in 64 bits, before the casts below; a null colour is refused
  // here too.
  if (width < 1 || height < 1 || width > (1 << 16) || height > (1 << 16) || !colour) {
    throw InputError("stream header " + quote_excerpt(header_line) + " describes no frame");
  }
  shape.layout =
      planar_frame_layout(static_cast<int32_t>(width), static_cast<int32_t>(height), colour->sampling, shape.range);
  return shape;
}

void FrameSplitter::write(const uint8_t* src, size_t n) {
  while (n > 0) {
    if (in_frame_) {
      // With 70 of 100 bytes held and 50 given, 30 complete the frame and the other 20 go on to
      // the line search.
      const size_t wanted = static_cast<size_t>(shape_.layout.frame_bytes) - data_.size();
      const size_t taken = std::min(wanted, n);
      data_.insert(data_.end(), src, src + taken);
      src += taken;
      n -= taken;
      if (data_.size() == static_cast<size_t>(shape_.layout.frame_bytes)) {
        consumer_.frame(marker_, data_.data());
        data_.clear();
        in_frame_ = false;
      }
      continue;
    }
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(src, '\n', n));
    if (!end) {
      line_.append(reinterpret_cast<const char*>(src), n);
      return;
    }
    line_.append(reinterpret_cast<const char*>(src), static_cast<size_t>(end - src));
    // The line end itself is dropped: it goes into neither the line nor the frame.
    n -= static_cast<size_t>(end - src) + 1;
    src = end + 1;
    if (!started_) {
      shape_ = parse_frame_shape(line_);
      consumer_.start(line_, shape_);
      started_ = true;
    } else {
      // Kept apart, because line_ is cleared before the frame's bytes are complete.
      marker_ = line_;
      in_frame_ = true;
      data_.reserve(static_cast<size_t>(shape_.layout.frame_bytes));
    }
    line_.clear();
  }
}

}  // namespace tool
