// A stand-in for the editor: loads a filter plug-in, keeps its trackbar values, offers the frame
// cache services and calls func_init, func_proc for every frame in order, and func_exit, exactly as
// the editor would. The command-line tool and the tests build on it.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/host_records.h"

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
  // The plug-in compiled into this program. Not available where the plug-in is only a DLL.
  static PluginModule linked();
  // Loads a plug-in file (LoadLibrary on Windows, dlopen elsewhere) and reads its descriptor.
  static PluginModule load(const std::string& path);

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
class StandInHost {
 public:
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
  bool start();
  // Calls func_exit if the filter is started.
  void stop();

  // The image to fill with the next input frame of the clip; valid until push_input().
  PIXEL_YC* input_slot();
  // The input slot now holds the next frame of the clip.
  void push_input();
  // No more frames follow.
  void end_input();
  // True when a pushed frame is waiting and can be processed now.
  bool can_process() const;
  // Calls func_proc for the oldest waiting frame and returns its result (1 filtered or passed
  // through, 0 refused). *output points at the frame's result image (the input unchanged when the
  // frame was refused) until the next call that changes the window.
  int32_t process(const PIXEL_YC** output);

  int32_t max_w() const;
  int32_t max_h() const;
  int32_t frame_w() const;
  int32_t frame_h() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host
