// UTF-8 text as UTF-16, which a Windows console takes (WriteConsoleW) whatever its code page.
#pragma once

#include <string>
#include <string_view>

namespace tool {

// Every character as one or two UTF-16 units; a byte that does not begin a valid UTF-8 sequence
// (a stray continuation, a bad or cut-short sequence, an overlong form, a surrogate, beyond U+10FFFF)
// becomes U+FFFD, and reading goes on after it.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace tool
