#include "tool/text/message_text.h"

#include <cstdint>
#include <cstdio>

#include "tool/text/utf16.h"

namespace tool {
namespace {

void append_escaped(std::string& out, unsigned char byte) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
  out += escaped;
}

#ifndef _WIN32

// The length of the valid UTF-8 sequence of a printable character at text[i], 0 when there is none
// (tool/text/utf16.h) or it is a C1 control.
size_t printable_utf8_length(std::string_view text, size_t i) {
  const Utf8Sequence sequence = decode_utf8(text, i);
  const bool c1_control = sequence.code >= 0x80 && sequence.code <= 0x9f;
  return c1_control ? 0 : sequence.length;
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
