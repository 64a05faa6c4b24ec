// Streams for the tool's tests: YUV4MPEG2 bytes built from a header and frames, frames with content
// the filter acts on, and the stream read back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "editor/host_records.h"
#include "tool/formats/frame_source.h"
#include "tool/formats/raw_io.h"
#include "tool/formats/y4m_stream.h"
#include "tool/system/byte_streams.h"

namespace tool_test {

inline std::string frame_bytes(const std::vector<uint8_t>& data, const std::string& marker_params = "") {
  return "FRAME" + marker_params + "\n" + std::string(data.begin(), data.end());
}

inline std::string y4m_stream(const std::string& header, const std::vector<std::vector<uint8_t>>& frames) {
  std::string bytes = header + "\n";
  for (const auto& frame : frames) bytes += frame_bytes(frame);
  return bytes;
}

// A raw frame of the top-left size.width x size.height pixels of image (rows of pitch pixels): per
// pixel y, cb and cr as little-endian signed 16-bit values.
inline std::vector<uint8_t> raw_frame(tool::RawSize size, const PIXEL_YC* image, int32_t pitch) {
  std::vector<uint8_t> bytes;
  for (int32_t r = 0; r < size.height; ++r) {
    for (int32_t c = 0; c < size.width; ++c) {
      const PIXEL_YC& p = image[r * pitch + c];
      for (int16_t value : {p.y, p.cb, p.cr}) {
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) & 0xff));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
      }
    }
  }
  return bytes;
}

inline void put_sample(std::vector<uint8_t>& data, int64_t index, int32_t bytes_per_sample, uint32_t value) {
  if (bytes_per_sample == 1) {
    data[static_cast<size_t>(index)] = static_cast<uint8_t>(value);
  } else {
    data[static_cast<size_t>(2 * index)] = static_cast<uint8_t>(value & 0xff);
    data[static_cast<size_t>(2 * index + 1)] = static_cast<uint8_t>(value >> 8);
  }
}

inline uint32_t get_sample(const std::vector<uint8_t>& data, int64_t index, int32_t bytes_per_sample) {
  if (bytes_per_sample == 1) return data[static_cast<size_t>(index)];
  return uint32_t{data[static_cast<size_t>(2 * index)]} | uint32_t{data[static_cast<size_t>(2 * index + 1)]} << 8;
}

// A frame whose left half is noise over the whole video range (the filter replaces much of it) and
// whose right half is nearly flat: neighbours differ by at most two 8-bit steps' worth (below the
// default thresholds), so the filter leaves it alone; at 16 bits such samples share a y value.
// Chroma is random over the depth's whole range.
inline std::vector<uint8_t> mixed_frame(const tool::FrameLayout& layout, std::mt19937& random) {
  const int32_t depth = layout.bit_depth;
  const uint32_t step = 1u << (depth - 8);
  std::uniform_int_distribution<uint32_t> noise(16 * step, 235 * step);
  std::uniform_int_distribution<uint32_t> near_flat(0, 2 * step);
  std::uniform_int_distribution<uint32_t> any(0, (1u << depth) - 1);
  std::vector<uint8_t> data(static_cast<size_t>(layout.frame_bytes));
  const uint32_t flat_base = 120 * step + 1;
  for (int32_t r = 0; r < layout.height; ++r) {
    for (int32_t c = 0; c < layout.width; ++c) {
      const uint32_t value = c < layout.width / 2 ? noise(random) : flat_base + near_flat(random);
      put_sample(data, int64_t{r} * layout.width + c, layout.bytes_per_sample, value);
    }
  }
  const int64_t chroma_samples = 2 * layout.chroma_plane_bytes / layout.bytes_per_sample;
  for (int64_t i = 0; i < chroma_samples; ++i) {
    put_sample(data, layout.luma_bytes / layout.bytes_per_sample + i, layout.bytes_per_sample, any(random));
  }
  return data;
}

// Every frame of a YUV4MPEG2 stream; a problem with the stream fails through InputError.
struct ParsedStream {
  std::string header;
  std::vector<tool::StreamFrame> frames;
};

inline ParsedStream parse_stream(const std::string& bytes) {
  tool::MemoryInput in(bytes);
  tool::ByteReader reader(in);
  tool::Y4mReader y4m(reader);
  ParsedStream parsed;
  parsed.header = y4m.header().line;
  tool::StreamFrame frame;
  while (y4m.read_frame(frame)) parsed.frames.push_back(frame);
  return parsed;
}

// An input stream that hands out a few bytes per read, as a pipe may.
class TrickleInput : public tool::InputStream {
 public:
  explicit TrickleInput(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t read(uint8_t* dst, size_t n) override {
    size_t count = std::min({n, bytes_.size() - position_, size_t{1} + (position_ % 7)});
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
              bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + count), dst);
    position_ += count;
    return count;
  }

 private:
  std::string bytes_;
  size_t position_ = 0;
};

}  // namespace tool_test
