// UTF-8 text as UTF-16, which a Windows console takes (WriteConsoleW) whatever its code page, and the
// reading of one UTF-8 sequence that it and the escaping of messages share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tool {

struct Utf8Sequence {
  char32_t code;
  size_t length;  // 0: no valid sequence starts here
};

// The character whose UTF-8 sequence starts at text[i] (i < text.size()); length 0 for a stray
// continuation, a bad or cut-short sequence, an overlong form, a surrogate or beyond U+10FFFF.
Utf8Sequence decode_utf8(std::string_view text, size_t i);

// Every character as one or two UTF-16 units; a byte that does not begin a valid UTF-8 sequence
// (a stray continuation, a bad or cut-short sequence, an overlong form, a surrogate, beyond U+10FFFF)
// becomes U+FFFD, and reading goes on after it.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace tool
