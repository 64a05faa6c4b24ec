// The editor's records as the plug-in sees them: the descriptor it exports, the filter instance and
// per-frame information the host passes in, and the two frame-cache services it calls back.
//
// Plain C layout, 32-bit ints and default (cdecl) calling convention, so that the DLL and a host built
// by another compiler agree on it. Only the fields the plug-in uses are named; a host may keep its own
// data beside these records.
#pragma once

#include <cstdint>

extern "C" {

// One pixel of the host's YC image: luma 0..4096 over the video range, chroma -2048..2048.
struct PIXEL_YC {
  int16_t y;
  int16_t cb;
  int16_t cr;
};
static_assert(sizeof(PIXEL_YC) == 6, "PIXEL_YC is three packed 16-bit values");

struct FILTER;

// Frame cache services the host offers through FILTER::exfunc.
struct EXFUNC {
  // Sizes the cache of filter inputs: images of w x h pixels, d frames. Returns 1 on success.
  int32_t (*set_ycp_filtering_cache_size)(FILTER* fp, int32_t w, int32_t h, int32_t d, int32_t flag);
  // The image of frame n as input to this filter, rows of max_w pixels; null when the host has none.
  PIXEL_YC* (*get_ycp_filtering_cache)(FILTER* fp, void* editp, int32_t n);
};

// The running filter instance, passed to every callback.
struct FILTER {
  int32_t* track;     // current trackbar values, one per trackbar
  int32_t* check;     // current check box values (none for this filter)
  EXFUNC* exfunc;
  void* host_data;    // the host's own; the plug-in never reads it
};

// One frame to process. ycp_edit is the input image and, on return, the result; ycp_temp is scratch
// of the same size. Pixel (row r, column c) is element r * max_w + c of either image.
struct FILTER_PROC_INFO {
  PIXEL_YC* ycp_edit;
  PIXEL_YC* ycp_temp;
  int32_t w;          // frame size in pixels
  int32_t h;
  int32_t max_w;      // image area: row pitch and number of rows
  int32_t max_h;
  int32_t frame;      // index of this frame in the clip, from 0
  int32_t frame_n;    // number of frames in the clip
  void* editp;        // the host's edit handle, passed back to get_ycp_filtering_cache
};

using filter_proc_fn = int32_t (*)(FILTER* fp, FILTER_PROC_INFO* fpip);
using filter_init_fn = int32_t (*)(FILTER* fp);
using filter_exit_fn = int32_t (*)(FILTER* fp);
using filter_update_fn = int32_t (*)(FILTER* fp, int32_t status);

// The descriptor a plug-in exports through GetFilterTable. Texts are zero-terminated Shift-JIS.
struct FILTER_DLL {
  int32_t flag;
  int32_t x;                      // settings window size; 0 lets the host choose
  int32_t y;
  const char* name;
  int32_t track_n;
  const char* const* track_name;
  const int32_t* track_default;
  const int32_t* track_s;         // trackbar minimum values
  const int32_t* track_e;         // trackbar maximum values
  int32_t check_n;
  const char* const* check_name;
  const int32_t* check_default;
  filter_proc_fn func_proc;
  filter_init_fn func_init;
  filter_exit_fn func_exit;
  filter_update_fn func_update;   // settings changed; unused by this filter
  const char* information;
  void* ex_data_ptr;              // data the host saves with a project; unused by this filter
  int32_t ex_data_size;
};

using get_filter_table_fn = FILTER_DLL* (*)();

}  // extern "C"
