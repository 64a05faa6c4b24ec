// The frame sizes the plug-in handles: the largest frame it filters, and the size it processes a
// frame at. The command-line tool refuses larger input before it reads a frame, and gives the plug-in
// image areas of the processed size.
#pragma once

#include <cstdint>

// func_proc refuses a wider or taller frame. 720 is the widest frame the editor hands to this filter;
// a pixel column becomes one transform of COLUMN_LEN samples, so no frame may be taller than that.
constexpr int32_t MAX_FRAME_W = 720;
constexpr int32_t MAX_FRAME_H = 480;

// A frame is processed at its size rounded up to a whole number of 16 columns and to an even number
// of rows, as far as the host's image area reaches. For sizes from 1 to the largest frame.
constexpr int32_t rounded_frame_w(int32_t w) { return (w + 15) / 16 * 16; }
constexpr int32_t rounded_frame_h(int32_t h) { return (h + 1) / 2 * 2; }
