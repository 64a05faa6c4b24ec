// A stand-in for the editor: loads a filter plug-in, keeps its trackbar values, offers the frame
// cache services and calls func_init, func_proc for every frame in order, and func_exit, exactly as
// the editor would. The command-line tool and the tests build on it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/host_records.h"

namespace host {

// A failure of the host itself (a plug-in that cannot be loaded, a call out of order), with a
// message that names the problem.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A plug-in module and the descriptor its GetFilterTable returns.
class PluginModule {
 public:
  // The plug-in compiled into this program (host/linked_plugin.cpp, in the veltrane_host_linked
  // library). Not available where the plug-in is only a DLL.
  static PluginModule linked();
  // Loads a plug-in file (LoadLibrary on Windows, dlopen elsewhere) and reads its descriptor. Throws
  // HostError when the file cannot be loaded, has no GetFilterTable or returns an unusable descriptor.
  static PluginModule load(const std::string& path);
  // A descriptor that lives in this program, such as a test's own filter; it must outlive the module.
  static PluginModule from_descriptor(const FILTER_DLL* descriptor);

  PluginModule(PluginModule&&) noexcept;
  PluginModule& operator=(PluginModule&&) noexcept;
  ~PluginModule();

  const FILTER_DLL& descriptor() const { return *descriptor_; }

 private:
  PluginModule(void* handle, const FILTER_DLL* descriptor) : handle_(handle), descriptor_(descriptor) {}
  void* handle_;
  const FILTER_DLL* descriptor_;
};

// Runs one clip through a plug-in. Frames are max_w x max_h images in the host's layout (row r,
// column c at r * max_w + c) holding a frame of frame_w x frame_h pixels in their top-left corner.
// The host keeps a window of three input frames (previous, current, next): a frame is processed once
// the frame after it has arrived or the clip has ended, so memory stays constant however long the
// clip.
//
// What the plug-in sees, in the editor's record layouts:
// - FILTER: the host's own record, a copy of the descriptor with track, check and exfunc set. Every
//   service slot of EXFUNC but the two frame cache services, and a run of slots after them, holds a
//   trap: a plug-in that calls one, or calls a service with another FILTER than the host's, makes the
//   callback it was in throw HostError.
// - FILTER_PROC_INFO: flag 0, the frame's size as w and h and as org_w and org_h, the image area as
//   max_w and max_h, yc_size 6 and line_size max_w * 6; editp identifies the host.
// - Padding: on push_input() the host fills the rest of the image area from the frame's edges, each
//   row's last pixel repeated to the right and the last row repeated downwards, so a plug-in that
//   processes a rounded-up size finds the edge pixels there, never stale or unset values.
// - func_proc gets a copy of the current input as ycp_edit and scratch of the same size as
//   ycp_temp; the result is whichever of the two ycp_edit points at when func_proc returns other
//   than 0.
// - frame counts from 0; frame_n is the number of frames received so far, which is the clip's length
//   once end_input() was called and otherwise at least frame + 2, so frame + 1 < frame_n tells
//   whether a next frame exists.
// - set_ycp_filtering_cache_size(fp, w, h, d, flag) returns 1 when the window covers the request
//   (1 <= w <= max_w, 1 <= h <= max_h, 1 <= d <= 3; flag is ignored) and 0 otherwise. The latest
//   request counts: while it is not a successful one, get_ycp_filtering_cache returns null.
// - get_ycp_filtering_cache(fp, editp, n) returns the padded input image of frame n while n is the
//   current frame or one of its two neighbours and has been received, and null otherwise.
// Fills the image area around a frame of frame_w x frame_h in its top-left corner: each row's last
// pixel repeated to the right edge, the last row repeated to the bottom, so that the columns and rows
// a plug-in rounds the size up to continue the frame's edges. The stand-in host pads every input frame
// so; a program that hands frames to the filter by another path pads them the same way, its images or
// planes of their luma alike.
template <typename Element>
void pad_area(Element* area, int32_t max_w, int32_t max_h, int32_t frame_w, int32_t frame_h) {
  for (int32_t r = 0; r < frame_h; ++r) {
    Element* row = area + static_cast<size_t>(r) * max_w;
    std::fill(row + frame_w, row + max_w, row[frame_w - 1]);
  }
  const Element* last_row = area + static_cast<size_t>(frame_h - 1) * max_w;
  for (int32_t r = frame_h; r < max_h; ++r)
    std::copy(last_row, last_row + max_w, area + static_cast<size_t>(r) * max_w);
}

inline void pad_image(PIXEL_YC* image, int32_t max_w, int32_t max_h, int32_t frame_w, int32_t frame_h) {
  pad_area(image, max_w, max_h, frame_w, frame_h);
}

class StandInHost {
 public:
  // Throws HostError unless 1 <= frame_w <= max_w and 1 <= frame_h <= max_h.
  StandInHost(PluginModule plugin, int32_t max_w, int32_t max_h, int32_t frame_w, int32_t frame_h);
  ~StandInHost();  // calls func_exit if the filter is still started
  StandInHost(const StandInHost&) = delete;
  StandInHost& operator=(const StandInHost&) = delete;

  const FILTER_DLL& descriptor() const;

  // Trackbar values, starting at the descriptor's defaults. Throws HostError for an index or value
  // outside the descriptor's trackbars.
  void set_track(int index, int32_t value);
  int32_t track(int index) const;

  // Calls func_init. Returns false when it does not return 1; the filter then stays stopped.
  // Throws HostError when the plug-in misuses the host's services (as do stop() and process()).
  bool start();
  // Calls func_exit if the filter is started; the filter is stopped afterwards whatever it returns.
  // Returns false when func_exit does not return 1.
  bool stop();

  // The image to fill with the next input frame of the clip (its top-left frame_w x frame_h pixels;
  // the host pads the rest); valid until push_input().
  PIXEL_YC* input_slot();
  // The input slot now holds the next frame of the clip. Throws HostError while a frame is waiting
  // (process it first) or after end_input().
  void push_input();
  // No more frames follow.
  void end_input();
  // True when a pushed frame is waiting and can be processed now.
  bool can_process() const;
  // Calls func_proc for the oldest waiting frame and returns its result (1 filtered or passed
  // through, 0 refused). *output (when output is not null) points at the frame's result image (the
  // input unchanged when the frame was refused) until the next call of push_input() or process().
  // Throws HostError when no frame is waiting, the filter is not started, or func_proc leaves
  // image pointers the host did not hand it.
  int32_t process(const PIXEL_YC** output);
  // True when the last func_proc exchanged ycp_edit and ycp_temp, which the plug-in does exactly
  // when it filtered the frame; a frame it passed through unchanged leaves them in place.
  bool last_frame_exchanged() const;

  int32_t max_w() const;
  int32_t max_h() const;
  int32_t frame_w() const;
  int32_t frame_h() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host
