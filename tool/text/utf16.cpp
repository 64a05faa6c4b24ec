/*
 * Decodes UTF-8 strictly, one sequence at a time, and builds UTF-16 from it. decode_utf8 reports a
 * failure as length 0 instead of throwing, and utf8_to_utf16 turns that into U+FFFD and a step of
 * one byte, so its loop moves forward on whatever input it gets.
 */
#include "tool/text/utf16.h"

#include <cstdint>

namespace tool {
namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

}  // namespace

Utf8Sequence decode_utf8(std::string_view text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return Utf8Sequence{lead, 1};
  size_t length = 0;
  char32_t code = 0;
  char32_t lowest = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code = lead & 0x1fu, lowest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code = lead & 0x0fu, lowest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code = lead & 0x07u, lowest = 0x10000;
  } else {
    return Utf8Sequence{0, 0};
  }
  if (text.size() - i < length) return Utf8Sequence{0, 0};
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xc0u) != 0x80u) return Utf8Sequence{0, 0};
    code = code << 6 | (next & 0x3fu);
  }
  // The lead ranges still let E0 80 80 (code 0, below 0x800), ED A0 80 (U+D800) and F4 90 80 80
  // (U+110000) through to here.
  if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return Utf8Sequence{0, 0};
  return Utf8Sequence{code, length};
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Sequence decoded = decode_utf8(text, i);
    if (decoded.length == 0) {
      out += REPLACEMENT;
      ++i;
      continue;
    }
    i += decoded.length;
    if (decoded.code < 0x10000) {
      out += static_cast<char16_t>(decoded.code);
    } else {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
      // give 0xDE00.
      const char32_t above = decoded.code - 0x10000;
      out += static_cast<char16_t>(0xd800 + (above >> 10));
      out += static_cast<char16_t>(0xdc00 + (above & 0x3ff));
    }
  }
  return out;
}

}  // namespace tool
