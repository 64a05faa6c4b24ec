// A minimal editor for driving func_proc directly: it holds a clip of cached input frames, hands one
// of them to the plug-in as ycp_edit with ycp_temp full of a marker, and records every service call.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <vector>

#include "editor/host_records.h"
#include "plugin/plugin.h"

namespace test {

// Left in ycp_temp by the host; the column filter copies chroma from ycp_edit, which never holds it.
constexpr PIXEL_YC UNWRITTEN{-1, 0x7777, -0x7777};

inline bool is_unwritten(const PIXEL_YC& p) {
  return p.y == UNWRITTEN.y && p.cb == UNWRITTEN.cb && p.cr == UNWRITTEN.cr;
}

// Luma in a checkerboard 300 apart around a slow ramp, so every pixel differs from both horizontal
// neighbours by more than the default spatial threshold and the filter's candidate (the local mean)
// lies far from it; chroma records the position. A frame that "differs" has its luma raised by 200,
// past the default temporal threshold.
inline PIXEL_YC dotted_pixel(int32_t r, int32_t c, bool differs) {
  const int32_t y = 1000 + (r + c) % 64 + (((r + c) & 1) != 0 ? 150 : -150) + (differs ? 200 : 0);
  return PIXEL_YC{static_cast<int16_t>(y), static_cast<int16_t>(r % 512), static_cast<int16_t>(c % 1024 - 512)};
}

inline std::vector<PIXEL_YC> dotted_image(int32_t max_w, int32_t max_h, bool differs) {
  std::vector<PIXEL_YC> image(static_cast<size_t>(max_w) * max_h);
  for (int32_t r = 0; r < max_h; ++r) {
    for (int32_t c = 0; c < max_w; ++c) image[static_cast<size_t>(r) * max_w + c] = dotted_pixel(r, c, differs);
  }
  return image;
}

struct ServiceCall {
  enum Kind { SET_CACHE_SIZE, GET_CACHE } kind;
  // SET_CACHE_SIZE: w, h, d, flag. GET_CACHE: n.
  std::vector<int32_t> args;
  bool right_filter;  // called with the host's own FILTER (and, for GET_CACHE, its editp)

  bool operator==(const ServiceCall& o) const {
    return kind == o.kind && args == o.args && right_filter == o.right_filter;
  }
};

inline std::ostream& operator<<(std::ostream& os, const ServiceCall& call) {
  os << (call.kind == ServiceCall::SET_CACHE_SIZE ? "set_ycp_filtering_cache_size(" : "get_ycp_filtering_cache(");
  for (size_t i = 0; i < call.args.size(); ++i) os << (i > 0 ? ", " : "") << call.args[i];
  return os << (call.right_filter ? ")" : ") with a foreign FILTER");
}

inline ServiceCall cache_set_up(int32_t w, int32_t h) { return {ServiceCall::SET_CACHE_SIZE, {w, h, 3, 0}, true}; }
inline ServiceCall fetch(int32_t n) { return {ServiceCall::GET_CACHE, {n}, true}; }

// Where the host keeps the filter's runtime fields (track, check, exfunc, ...): in a record of its own
// filled from the descriptor, or written into the descriptor itself, which is then the FILTER that
// every callback receives.
enum class FilterRecord { OWN_COPY, DESCRIPTOR_ITSELF };

class FakeHost {
 public:
  // A clip of frame_n frames, all dotted; the frames in `differing` have their luma raised. One
  // FakeHost exists at a time.
  FakeHost(int32_t max_w, int32_t max_h, int32_t frame_n, const std::set<int32_t>& differing = {},
           FilterRecord record = FilterRecord::OWN_COPY)
      : max_w_(max_w), max_h_(max_h), frame_n_(frame_n), descriptor_before_(*GetFilterTable()) {
    for (int32_t n = 0; n < frame_n; ++n) frames.push_back(dotted_image(max_w, max_h, differing.count(n) != 0));
    edit.resize(static_cast<size_t>(max_w) * max_h);
    temp.resize(edit.size() + static_cast<size_t>(max_w));  // one guard row below the area
    exfunc_.set_ycp_filtering_cache_size = set_cache_size;
    exfunc_.get_ycp_filtering_cache = get_cache;
    filter_ = record == FilterRecord::DESCRIPTOR_ITSELF ? reinterpret_cast<FILTER*>(GetFilterTable()) : &own_filter_;
    static_cast<FILTER_DLL&>(*filter_) = descriptor_before_;
    filter_->track = track;
    filter_->check = nullptr;
    filter_->exfunc = &exfunc_;
    filter_->dll_path = "C:\\plugins\\Veltrane.auf";
    active_ = this;
  }
  ~FakeHost() {
    *GetFilterTable() = descriptor_before_;
    active_ = nullptr;
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Sets up ycp_edit (a copy of the frame's cached image), ycp_temp (all UNWRITTEN) and info for
  // a frame of w x h, and calls func_proc. The two images keep their addresses from frame to frame.
  int32_t process(int32_t frame, int32_t w, int32_t h) {
    const std::vector<PIXEL_YC>& input = frames.at(static_cast<size_t>(frame));
    std::copy(input.begin(), input.end(), edit.begin());
    std::fill(temp.begin(), temp.end(), UNWRITTEN);
    info = FILTER_PROC_INFO{};
    info.ycp_edit = edit.data();
    info.ycp_temp = temp.data();
    info.w = w;
    info.h = h;
    info.max_w = max_w_;
    info.max_h = max_h_;
    info.frame = frame;
    info.frame_n = frame_n_;
    info.org_w = w;
    info.org_h = h;
    info.editp = &editp_;
    info.yc_size = sizeof(PIXEL_YC);
    info.line_size = max_w_ * static_cast<int32_t>(sizeof(PIXEL_YC));
    calls.clear();
    return func_proc(filter_, &info);
  }

  FILTER* filter() { return filter_; }

  int32_t track[2] = {50, 50};
  int32_t cache_result = 1;
  std::set<int32_t> missing;  // frames the cache has no image for
  std::vector<std::vector<PIXEL_YC>> frames;
  std::vector<PIXEL_YC> edit;
  std::vector<PIXEL_YC> temp;
  FILTER_PROC_INFO info{};
  std::vector<ServiceCall> calls;

 private:
  static int32_t set_cache_size(FILTER* fp, int32_t w, int32_t h, int32_t d, int32_t flag) {
    FakeHost& host = *active_;
    host.calls.push_back({ServiceCall::SET_CACHE_SIZE, {w, h, d, flag}, fp == host.filter_});
    return host.cache_result;
  }
  static PIXEL_YC* get_cache(FILTER* fp, void* editp, int32_t n) {
    FakeHost& host = *active_;
    host.calls.push_back({ServiceCall::GET_CACHE, {n}, fp == host.filter_ && editp == &host.editp_});
    if (n < 0 || n >= host.frame_n_ || host.missing.count(n) != 0) return nullptr;
    return host.frames[static_cast<size_t>(n)].data();
  }

  int32_t max_w_;
  int32_t max_h_;
  int32_t frame_n_;
  int editp_ = 0;  // its address is the edit handle
  const FILTER_DLL descriptor_before_;
  EXFUNC exfunc_{};
  FILTER own_filter_{};
  FILTER* filter_;
  static inline FakeHost* active_ = nullptr;
};

// Every pixel of the w x h rectangle at the top left of ycp_temp (rows of max_w) is written, and
// every other pixel of the max_w x max_h area and of the guard row below it is not.
inline ::testing::AssertionResult written_exactly(const PIXEL_YC* image, int32_t max_w, int32_t max_h, int32_t w,
                                                  int32_t h) {
  for (int32_t r = 0; r <= max_h; ++r) {
    for (int32_t c = 0; c < max_w; ++c) {
      const bool inside = r < h && c < w;
      if (inside == is_unwritten(image[static_cast<size_t>(r) * max_w + c])) {
        return ::testing::AssertionFailure()
               << "pixel at row " << r << ", column " << c << (inside ? " not written" : " written") << " (expected "
               << w << "x" << h << " written)";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Pixels of the w x h rectangle whose luma differs between two images.
inline int count_luma_changes(const PIXEL_YC* a, const PIXEL_YC* b, int32_t max_w, int32_t w, int32_t h) {
  int changes = 0;
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c)
      changes += a[static_cast<size_t>(r) * max_w + c].y != b[static_cast<size_t>(r) * max_w + c].y;
  }
  return changes;
}

}  // namespace test
