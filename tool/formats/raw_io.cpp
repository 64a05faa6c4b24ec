#include "tool/formats/raw_io.h"

#include <string>

#include "tool/formats/frame_fit.h"
#include "tool/formats/stream_samples.h"
#include "tool/system/checked_math.h"
#include "tool/system/tool_error.h"

namespace tool {
int64_t raw_frame_bytes(RawSize size) { return checked_mul(checked_mul(size.width, size.height), RAW_PIXEL_BYTES); }

RawReader::RawReader(ByteReader& in, RawSize size) : in_(in), size_(size), frame_bytes_(raw_frame_bytes(size)) {
  if (size.width < 1 || size.height < 1 || !frame_size_problem(size.width, size.height).empty()) {
    throw std::logic_error("raw reader of an unchecked size");
  }
}

bool RawReader::read_frame(std::vector<uint8_t>& frame) {
  frame.resize(static_cast<size_t>(frame_bytes_));
  const size_t got = in_.read(frame.data(), frame.size());
  if (got == 0) return false;
  if (got != frame.size()) {
    throw InputError("raw input does not divide into " + std::to_string(size_.width) + "x" +
                     std::to_string(size_.height) + " frames: frame " + std::to_string(frames_read_ + 1) + " has " +
                     std::to_string(got) + " of " + std::to_string(frame.size()) + " bytes");
  }
  ++frames_read_;
  return true;
}

void raw_frame_to_yc(RawSize size, const uint8_t* frame, PIXEL_YC* image, int32_t pitch) {
  for (int32_t r = 0; r < size.height; ++r) {
    PIXEL_YC* row = image + int64_t{r} * pitch;
    const uint8_t* src = frame + int64_t{r} * size.width * RAW_PIXEL_BYTES;
    for (int32_t c = 0; c < size.width; ++c, src += RAW_PIXEL_BYTES) {
      row[c].y = load_raw_value(src);
      row[c].cb = load_raw_value(src + 2);
      row[c].cr = load_raw_value(src + 4);
    }
  }
}

void RawSource::to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const {
  raw_frame_to_yc(size_, frame.data.data(), image, pitch);
}

void RawSource::to_luma(const StreamFrame& frame, int16_t* luma, int32_t pitch) const {
  for (int32_t r = 0; r < size_.height; ++r) {
    const uint8_t* src = frame.data.data() + int64_t{r} * size_.width * RAW_PIXEL_BYTES;
    int16_t* row = luma + int64_t{r} * pitch;
    for (int32_t c = 0; c < size_.width; ++c) row[c] = load_raw_value(src + int64_t{c} * RAW_PIXEL_BYTES);
  }
}

void RawSink::make_frame(const StreamFrame& input, const LumaPlanes& luma, MadeFrame& made) const {
  std::vector<uint8_t>& output = made.output;
  output = input.data;
  int64_t changed = 0;
  for (int32_t r = 0; r < size_.height; ++r) {
    uint8_t* row = output.data() + int64_t{r} * size_.width * RAW_PIXEL_BYTES;
    for (int32_t c = 0; c < size_.width; ++c) {
      const int16_t y = luma.after_at(r, c);
      if (y == luma.before_at(r, c)) continue;
      // y is the first value of every pixel.
      store_raw_value(row + int64_t{c} * RAW_PIXEL_BYTES, y);
      ++changed;
    }
  }
  made.replaced = changed;
}

int64_t RawSink::write_made_frame(const StreamFrame&, const MadeFrame& made, OutputStream& out) {
  out.write(made.output.data(), made.output.size());
  return made.replaced;
}

}  // namespace tool
