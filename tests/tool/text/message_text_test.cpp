/*
 * Runs tool::printable over texts from plain names to broken UTF-8 and compares the result with
 * the form expected on the platform. One table serves both platforms, each row holding two
 * expected texts.
 */
#include "tool/text/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  std::string text;
  std::string shown;  // where names are UTF-8 (Linux)
  std::string shown_on_windows;
};

// What a terminal would act on becomes \xNN; what it shows as text stays.
TEST(Printable, EscapesWhatATerminalActsOn) {
  // Escapes are made per byte: in the shift_jis row 0x83 becomes \x83, but its partner 0x72 is a
  // plain r and stays. On Windows, bytes from 0x80 up stay as they are. The nul row needs its
  // explicit length of 4, since the text would otherwise end at the zero byte.
  const Case cases[] = {
      {"plain", "clip 01.y4m", "clip 01.y4m", "clip 01.y4m"},
      {"windows_path", "C:\\video\\a.y4m", "C:\\video\\a.y4m", "C:\\video\\a.y4m"},
      {"line_end", "a\nb\r", "a\\x0ab\\x0d", "a\\x0ab\\x0d"},
      {"escape", "\x1b[31m", "\\x1b[31m", "\\x1b[31m"},
      {"nul_and_del", std::string("a\0b\x7f", 4), "a\\x00b\\x7f", "a\\x00b\\x7f"},
      {"utf8", "\xc3\xa9t\xc3\xa9 \xe3\x83\x93 \xf0\x9f\x8e\xa5", "\xc3\xa9t\xc3\xa9 \xe3\x83\x93 \xf0\x9f\x8e\xa5",
       "\xc3\xa9t\xc3\xa9 \xe3\x83\x93 \xf0\x9f\x8e\xa5"},
      {"c1_control",
       "\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J",
       "\xc2\x9b"
       "2J"},
      {"lone_bytes", "\x9b\xff", "\\x9b\\xff", "\x9b\xff"},
      {"cut_sequence", "\xe3\x83", "\\xe3\\x83", "\xe3\x83"},
      {"overlong", "\xc0\xaf", "\\xc0\\xaf", "\xc0\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\xed\xa0\x80"},
      {"beyond_unicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\xf4\x90\x80\x80"},
      {"shift_jis", "\x83\x72\x83\x66\x83\x49", "\\x83r\\x83f\\x83I", "\x83\x72\x83\x66\x83\x49"},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(tool::printable(c.text), c.shown_on_windows) << c.name;
#else
    EXPECT_EQ(tool::printable(c.text), c.shown) << c.name;
#endif
  }
  EXPECT_EQ(tool::single_quoted("a\nb"), "'a\\x0ab'");
}

}  // namespace
