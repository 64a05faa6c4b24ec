// The editor's records in the layout its filter plug-in interface publishes: the descriptor a plug-in
// exports, the editor's record of a running filter, the per-frame information and the table of host
// services. The editor reads and writes these records itself, so every field sits at the offset the
// editor expects, whether this plug-in uses it or not.
//
// In the 32-bit builds every field is one 4-byte word and every function pointer a plain cdecl call;
// the assertions at the end pin each offset and size the plug-in or the stand-in host relies on. The
// native 64-bit build keeps the same declarations with its own pointer size: it never meets the editor.
#pragma once

#include <cstddef>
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
struct FILTER_PROC_INFO;

// A service of the editor that this plug-in never calls; only its slot matters.
using opaque_service = void (*)();

using set_ycp_filtering_cache_size_fn = int32_t (*)(FILTER* fp, int32_t w, int32_t h, int32_t d, int32_t flag);
using get_ycp_filtering_cache_fn = PIXEL_YC* (*)(FILTER* fp, void* editp, int32_t n);

// The editor's services, reached through FILTER::exfunc. The editor's table goes on after the two frame
// cache services with further ones; nothing of this plug-in reaches past them.
struct EXFUNC {
  opaque_service earlier_services[44];
  // Sizes the cache of filter inputs: images of w x h pixels, d frames. Returns 1 on success.
  set_ycp_filtering_cache_size_fn set_ycp_filtering_cache_size;
  // The image of frame n as input to this filter, rows of max_w pixels; null when the host has none.
  get_ycp_filtering_cache_fn get_ycp_filtering_cache;
};

using filter_proc_fn = int32_t (*)(FILTER* fp, FILTER_PROC_INFO* fpip);
using filter_init_fn = int32_t (*)(FILTER* fp);
using filter_exit_fn = int32_t (*)(FILTER* fp);
using filter_update_fn = int32_t (*)(FILTER* fp, int32_t status);
using filter_wndproc_fn = int32_t (*)(void* hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam, void* editp,
                                      FILTER* fp);
using filter_save_start_fn = int32_t (*)(FILTER* fp, int32_t s, int32_t e, void* editp);
using filter_save_end_fn = int32_t (*)(FILTER* fp, void* editp);
using filter_is_saveframe_fn = int32_t (*)(FILTER* fp, void* editp, int32_t saveno, int32_t frame, int32_t fps,
                                           int32_t edit_flag, int32_t inter);
using filter_project_load_fn = int32_t (*)(FILTER* fp, void* editp, void* data, int32_t size);
using filter_project_save_fn = int32_t (*)(FILTER* fp, void* editp, void* data, int32_t* size);
using filter_modify_title_fn = int32_t (*)(FILTER* fp, void* editp, int32_t frame, char* title, int32_t max_title);

// The descriptor a plug-in exports through GetFilterTable. Texts are zero-terminated Shift-JIS.
struct FILTER_DLL {
  int32_t flag;
  int32_t x;  // settings window size; 0 lets the host choose
  int32_t y;
  const char* name;
  int32_t track_n;
  const char* const* track_name;
  const int32_t* track_default;
  const int32_t* track_s;  // trackbar minimum values
  const int32_t* track_e;  // trackbar maximum values
  int32_t check_n;
  const char* const* check_name;
  const int32_t* check_default;
  filter_proc_fn func_proc;
  filter_init_fn func_init;
  filter_exit_fn func_exit;
  filter_update_fn func_update;
  filter_wndproc_fn func_WndProc;
  int32_t* track;  // current trackbar values, set by the host
  int32_t* check;  // current check box values, set by the host
  void* ex_data_ptr;
  int32_t ex_data_size;
  const char* information;
  filter_save_start_fn func_save_start;
  filter_save_end_fn func_save_end;
  EXFUNC* exfunc;  // the host's services, set by the host
  void* hwnd;
  void* dll_hinst;
  void* ex_data_def;
  filter_is_saveframe_fn func_is_saveframe;
  filter_project_load_fn func_project_load;
  filter_project_save_fn func_project_save;
  filter_modify_title_fn func_modify_title;
  const char* dll_path;
  intptr_t reserved[2];
};

// The editor's record of the running filter, passed to every callback: the descriptor's 35 words, of
// which the host fills the runtime ones (track, check, exfunc, hwnd, dll_hinst, dll_path). A host may
// keep this record apart from the descriptor or fill those fields into the descriptor itself.
struct FILTER : FILTER_DLL {};

// One frame to process. ycp_edit is the input image and, on return, the result; ycp_temp is scratch
// of the same size. Pixel (row r, column c) is element r * max_w + c of either image.
struct FILTER_PROC_INFO {
  int32_t flag;
  PIXEL_YC* ycp_edit;
  PIXEL_YC* ycp_temp;
  int32_t w;  // frame size in pixels
  int32_t h;
  int32_t max_w;  // image area: row pitch and number of rows
  int32_t max_h;
  int32_t frame;    // index of this frame in the clip, from 0
  int32_t frame_n;  // number of frames in the clip
  int32_t org_w;    // size of the source video
  int32_t org_h;
  int16_t* audiop;
  int32_t audio_n;
  int32_t audio_ch;
  void* pixelp;
  void* editp;        // the host's edit handle, passed back to get_ycp_filtering_cache
  int32_t yc_size;    // bytes per pixel of the YC images
  int32_t line_size;  // bytes per row of the YC images
  int32_t reserved[8];
};

using get_filter_table_fn = FILTER_DLL* (*)();

}  // extern "C"

#if UINTPTR_MAX == 0xffffffffu
// The editor's layout, word by word.
static_assert(sizeof(FILTER_DLL) == 140 && sizeof(FILTER) == 140, "35 words");
static_assert(offsetof(FILTER_DLL, flag) == 0 && offsetof(FILTER_DLL, x) == 4 && offsetof(FILTER_DLL, y) == 8);
static_assert(offsetof(FILTER_DLL, name) == 12 && offsetof(FILTER_DLL, track_n) == 16);
static_assert(offsetof(FILTER_DLL, track_name) == 20 && offsetof(FILTER_DLL, track_default) == 24);
static_assert(offsetof(FILTER_DLL, track_s) == 28 && offsetof(FILTER_DLL, track_e) == 32);
static_assert(offsetof(FILTER_DLL, check_n) == 36 && offsetof(FILTER_DLL, check_name) == 40);
static_assert(offsetof(FILTER_DLL, check_default) == 44);
static_assert(offsetof(FILTER_DLL, func_proc) == 48 && offsetof(FILTER_DLL, func_init) == 52);
static_assert(offsetof(FILTER_DLL, func_exit) == 56 && offsetof(FILTER_DLL, func_update) == 60);
static_assert(offsetof(FILTER_DLL, func_WndProc) == 64);
static_assert(offsetof(FILTER_DLL, ex_data_ptr) == 76 && offsetof(FILTER_DLL, ex_data_size) == 80);
static_assert(offsetof(FILTER_DLL, information) == 84);
static_assert(offsetof(FILTER_DLL, func_save_start) == 88 && offsetof(FILTER_DLL, func_save_end) == 92);
static_assert(offsetof(FILTER_DLL, ex_data_def) == 108 && offsetof(FILTER_DLL, func_is_saveframe) == 112);
static_assert(offsetof(FILTER_DLL, func_project_load) == 116 && offsetof(FILTER_DLL, func_project_save) == 120);
static_assert(offsetof(FILTER_DLL, func_modify_title) == 124);
static_assert(offsetof(FILTER, track) == 68 && offsetof(FILTER, check) == 72);
static_assert(offsetof(FILTER, exfunc) == 96 && offsetof(FILTER, hwnd) == 100);
static_assert(offsetof(FILTER, dll_hinst) == 104 && offsetof(FILTER, dll_path) == 128);
static_assert(offsetof(FILTER, track_n) == 16 && offsetof(FILTER, track_default) == 24);
static_assert(offsetof(FILTER, func_proc) == 48 && offsetof(FILTER, func_init) == 52);
static_assert(offsetof(FILTER, func_exit) == 56);

static_assert(sizeof(FILTER_PROC_INFO) == 104, "26 words");
static_assert(offsetof(FILTER_PROC_INFO, flag) == 0 && offsetof(FILTER_PROC_INFO, ycp_edit) == 4);
static_assert(offsetof(FILTER_PROC_INFO, ycp_temp) == 8 && offsetof(FILTER_PROC_INFO, w) == 12);
static_assert(offsetof(FILTER_PROC_INFO, h) == 16 && offsetof(FILTER_PROC_INFO, max_w) == 20);
static_assert(offsetof(FILTER_PROC_INFO, max_h) == 24 && offsetof(FILTER_PROC_INFO, frame) == 28);
static_assert(offsetof(FILTER_PROC_INFO, frame_n) == 32 && offsetof(FILTER_PROC_INFO, org_w) == 36);
static_assert(offsetof(FILTER_PROC_INFO, org_h) == 40 && offsetof(FILTER_PROC_INFO, editp) == 60);
static_assert(offsetof(FILTER_PROC_INFO, yc_size) == 64 && offsetof(FILTER_PROC_INFO, line_size) == 68);

static_assert(offsetof(EXFUNC, set_ycp_filtering_cache_size) == 0xB0);
static_assert(offsetof(EXFUNC, get_ycp_filtering_cache) == 0xB4);
#endif
