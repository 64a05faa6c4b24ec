#include "tool/formats/raw_io.h"

#include <string>

#include "tool/formats/frame_fit.h"
#include "tool/system/checked_math.h"
#include "tool/system/tool_error.h"

namespace tool {
namespace {

int16_t load_int16(const uint8_t* p) { return static_cast<int16_t>(uint16_t{p[0]} | uint16_t(p[1] << 8)); }

void store_int16(uint8_t* p, int16_t value) {
  const uint16_t bits = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(bits & 0xff);
  p[1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace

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
      row[c].y = load_int16(src);
      row[c].cb = load_int16(src + 2);
      row[c].cr = load_int16(src + 4);
    }
  }
}

void yc_to_raw_frame(RawSize size, const PIXEL_YC* image, int32_t pitch, std::vector<uint8_t>& frame) {
  frame.resize(static_cast<size_t>(raw_frame_bytes(size)));
  uint8_t* dst = frame.data();
  for (int32_t r = 0; r < size.height; ++r) {
    const PIXEL_YC* row = image + int64_t{r} * pitch;
    for (int32_t c = 0; c < size.width; ++c, dst += RAW_PIXEL_BYTES) {
      store_int16(dst, row[c].y);
      store_int16(dst + 2, row[c].cb);
      store_int16(dst + 4, row[c].cr);
    }
  }
}

void RawCodec::to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const {
  raw_frame_to_yc(size_, frame.data.data(), image, pitch);
}

int64_t RawCodec::write_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch, OutputStream& out) {
  yc_to_raw_frame(size_, result, pitch, output_);
  int64_t changed = 0;
  // y is the first value of every pixel in both frames.
  for (size_t i = 0; i < output_.size(); i += RAW_PIXEL_BYTES) {
    changed += output_[i] != input.data[i] || output_[i + 1] != input.data[i + 1];
  }
  out.write(output_.data(), output_.size());
  return changed;
}

}  // namespace tool
