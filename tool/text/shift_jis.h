// Shift-JIS text of the plug-in's descriptor (its labels are Japanese) as UTF-8 for the terminal.
//
// Decodes ASCII, half-width katakana and the double-byte rows of full-width Latin letters and digits,
// hiragana, katakana and Greek, which covers what filter descriptors hold; any other character shows
// as U+FFFD rather than as bytes that would garble the terminal.
#pragma once

#include <string>
#include <string_view>

namespace tool {

std::string shift_jis_to_utf8(std::string_view text);

}  // namespace tool
