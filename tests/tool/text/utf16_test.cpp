/*
 * Converts UTF-8 to UTF-16 with tool::utf8_to_utf16, one generated test for each Conversion. The
 * rows run from valid text of one to four bytes a character to sequences that UTF-8 forbids, where
 * the number of U+FFFD matters as much as their presence.
 */
#include "tool/text/utf16.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Conversion {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};
// Keeps failure output readable: the row's name appears instead of its strings.
void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

class Utf8ToUtf16 : public ::testing::TestWithParam<Conversion> {};

TEST_P(Utf8ToUtf16, KeepsEveryCharacterAndReplacesBadBytes) {
  EXPECT_EQ(tool::utf8_to_utf16(GetParam().utf8), GetParam().utf16);
}

// A bad sequence gives one U+FFFD for each byte that fits nowhere, not one for the whole: ed a0 80
// gives three. Decoding resumes at the next byte, so "AB" survives after e3. U+1F3AC needs two
// units: less 0x10000 it is 0xF3AC, which splits into d83c and dfac. The names become test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8ToUtf16,
    ::testing::Values(Conversion{"ascii", "kernels: sse\r\n", u"kernels: sse\r\n"},
                      // The trackbar labels and the information text as --info prints them.
                      Conversion{"hiragana", "2D\xe3\x81\x97\xe3\x81\x8d\xe3\x81\x84", u"2D\u3057\u304d\u3044"},
                      Conversion{"greek",
                                 "0.01\xce\xb1"
                                 "1",
                                 u"0.01\u03b11"},
                      Conversion{"replacement_character", "\xef\xbf\xbd", u"\ufffd"},
                      Conversion{"beyond_the_basic_plane", "\xf0\x9f\x8e\xac", u"\U0001F3AC"},
                      Conversion{"largest", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
                      Conversion{"stray_continuation",
                                 "a\x80"
                                 "b",
                                 u"a\ufffd"
                                 "b"},
                      Conversion{"cut_short", "a\xe3\x81", u"a\ufffd\ufffd"},
                      Conversion{"bad_continuation", "\xe3\x41\x42",
                                 u"\ufffd"
                                 "AB"},
                      Conversion{"overlong", "\xc0\xaf", u"\ufffd\ufffd"},
                      Conversion{"overlong_three_bytes", "\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},
                      Conversion{"surrogate", "\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},
                      Conversion{"beyond_unicode", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
                      Conversion{"shift_jis_byte", "\x82\xb5", u"\ufffd\ufffd"}, Conversion{"empty", "", u""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
