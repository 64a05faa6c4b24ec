#include <cstdint>

#include "plugin/plugin.h"

namespace {

// Every text is zero-terminated Shift-JIS, as the editor reads it. The labels are "2D" and "3D"
// followed by shi-ki-i (threshold) in hiragana; the information text has a Greek small alpha, whose
// two bytes end a literal of their own so that the "1" after them is not read as a hex digit.
const char* const TRACK_NAMES[] = {
    "2D\x82\xB5\x82\xAB\x82\xA2",  // spatial threshold
    "3D\x82\xB5\x82\xAB\x82\xA2",  // temporal threshold
};
const int32_t TRACK_DEFAULTS[] = {50, 50};
const int32_t TRACK_MINIMA[] = {0, 0};
const int32_t TRACK_MAXIMA[] = {100, 100};
const char INFORMATION[] =
    "version 0.01\x83\xBF"
    "1 by Tarvo";

// Filled when the module is built and never written by the plug-in. Not const and full size: the host
// receives it through a non-const pointer, and a host may write its runtime fields (track, check,
// exfunc, hwnd, dll_hinst, dll_path) into the descriptor itself. Every callback the filter does not
// have is null, so the host never calls it.
FILTER_DLL filter_descriptor = {
    0x00080000,      // flag
    0,               // x
    0,               // y
    "Quillmere",     // name
    2,               // track_n
    TRACK_NAMES,     // track_name
    TRACK_DEFAULTS,  // track_default
    TRACK_MINIMA,    // track_s
    TRACK_MAXIMA,    // track_e
    0,               // check_n
    nullptr,         // check_name
    nullptr,         // check_default
    func_proc,       // func_proc
    func_init,       // func_init
    func_exit,       // func_exit
    nullptr,         // func_update
    nullptr,         // func_WndProc
    nullptr,         // track
    nullptr,         // check
    nullptr,         // ex_data_ptr
    0,               // ex_data_size
    INFORMATION,     // information
    nullptr,         // func_save_start
    nullptr,         // func_save_end
    nullptr,         // exfunc
    nullptr,         // hwnd
    nullptr,         // dll_hinst
    nullptr,         // ex_data_def
    nullptr,         // func_is_saveframe
    nullptr,         // func_project_load
    nullptr,         // func_project_save
    nullptr,         // func_modify_title
    nullptr,         // dll_path
    {0, 0},          // reserved
};

}  // namespace

extern "C" FILTER_DLL* GetFilterTable() { return &filter_descriptor; }
