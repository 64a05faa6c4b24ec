/*
 * Converts Shift-JIS bytes to UTF-8 in one forward pass. Each byte is taken as ASCII, half-width
 * katakana or the lead of a two-byte pair; pairs go through decode_pair to a code point, and
 * append_utf8 writes the results, U+FFFD included. Bad input does not stop the pass, it only puts
 * replacement characters in the output.
 */
#include "tool/text/shift_jis.h"

#include <cstdint>

namespace tool {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Three bytes are the longest form written, so code must stay below 0x10000, as the values passed
// here do: U+3042 becomes E3 81 82.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The Greek rows have no final sigma and nothing between rho and sigma: skip U+03A2 / U+03C2.
char32_t greek(char32_t first, uint32_t index) { return first + index + (index >= 17 ? 1 : 0); }

char32_t decode_pair(uint16_t code) {
  if (code >= 0x824F && code <= 0x8258) return 0xFF10 + (code - 0x824F);  // full-width digits
  if (code >= 0x8260 && code <= 0x8279) return 0xFF21 + (code - 0x8260);  // full-width A-Z
  if (code >= 0x8281 && code <= 0x829A) return 0xFF41 + (code - 0x8281);  // full-width a-z
  if (code >= 0x829F && code <= 0x82F1) return 0x3041 + (code - 0x829F);  // hiragana
  if (code >= 0x8340 && code <= 0x837E) return 0x30A1 + (code - 0x8340);  // katakana, before the gap
  // Trail byte 0x7F is not used, so the codes jump from 0x837E (U+30DF) to 0x8380 (U+30E0) while
  // the characters run on.
  if (code >= 0x8380 && code <= 0x8396) return 0x30E0 + (code - 0x8380);  // katakana, after it
  if (code >= 0x839F && code <= 0x83B6) return greek(0x0391, code - 0x839F);
  if (code >= 0x83BF && code <= 0x83D6) return greek(0x03B1, code - 0x83BF);
  if (code == 0x8140) return 0x3000;  // ideographic space
  return REPLACEMENT;
}

}  // namespace

std::string shift_jis_to_utf8(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      append_utf8(out, b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      append_utf8(out, 0xFF61 + (b - 0xA1));
    } else if (is_lead(b) && i + 1 < text.size()) {
      const uint8_t trail = static_cast<uint8_t>(text[i + 1]);
      if (trail >= 0x40 && trail <= 0xFC && trail != 0x7F) {
        append_utf8(out, decode_pair(static_cast<uint16_t>(b << 8 | trail)));
        ++i;
      } else {
        // Only the lead is dropped; the next pass of the loop reads the rejected trail on its own,
        // so 0x82 0x0A gives U+FFFD and then the line feed.
        append_utf8(out, REPLACEMENT);
      }
    } else {
      append_utf8(out, REPLACEMENT);
    }
  }
  return out;
}

}  // namespace tool
