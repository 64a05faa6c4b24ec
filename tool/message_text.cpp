#include "tool/message_text.h"

#include <cstdint>
#include <cstdio>

namespace tool {
namespace {

void append_escaped(std::string& out, unsigned char byte) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
  out += escaped;
}

#ifndef _WIN32

// The length of the valid UTF-8 sequence of a printable character at text[i], 0 when there is none:
// a bad lead byte, a missing or bad continuation, an overlong form, a surrogate, a code point beyond
// U+10FFFF, or a C1 control.
size_t printable_utf8_length(std::string_view text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = 0;
  uint32_t code = 0;
  uint32_t lowest = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code = lead & 0x1fu, lowest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code = lead & 0x0fu, lowest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code = lead & 0x07u, lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xc0u) != 0x80u) return 0;
    code = code << 6 | (next & 0x3fu);
  }
  const bool c1_control = code >= 0x80 && code <= 0x9f;
  const bool surrogate = code >= 0xd800 && code <= 0xdfff;
  if (code < lowest || code > 0x10ffff || surrogate || c1_control) return 0;
  return length;
}

#endif

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) {
      append_escaped(out, byte);
      ++i;
      continue;
    }
#ifndef _WIN32
    if (byte >= 0x80) {
      const size_t length = printable_utf8_length(text, i);
      if (length == 0) {
        append_escaped(out, byte);
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
#endif
    out += static_cast<char>(byte);
    ++i;
  }
  return out;
}

std::string single_quoted(std::string_view text) { return "'" + printable(text) + "'"; }

}  // namespace tool
