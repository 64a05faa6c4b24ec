/*
 * Decodes short Shift_JIS texts with tool::shift_jis_to_utf8 and compares them with UTF-8. Each
 * Case becomes a test of its own, covering kana, Greek and full-width letters as well as input
 * that yields U+FFFD.
 */
#include "tool/text/shift_jis.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Case {
  const char* name;
  std::string shift_jis;
  std::string utf8;
};
// GoogleTest finds this by argument type, so it must stay in the namespace of Case; it prints the
// name instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ShiftJis : public ::testing::TestWithParam<Case> {};

TEST_P(ShiftJis, DecodesToUtf8) { EXPECT_EQ(tool::shift_jis_to_utf8(GetParam().shift_jis), GetParam().utf8); }

// Trail bytes skip 0x7f, so 83 7e and 83 80 are neighbours, U+30DF and U+30E0. Greek skips a code
// point instead: 83 bf is U+03B1, and 83 d0, 17 further on, is U+03C3, 18 further on. A bad trail
// byte is kept after the U+FFFD.
INSTANTIATE_TEST_SUITE_P(Texts, ShiftJis,
                         ::testing::Values(Case{"trackbar_label", "2D\x82\xb5\x82\xab\x82\xa2", "2D\u3057\u304d\u3044"},
                                           Case{"information",
                                                "version 0.01\x83\xbf"
                                                "1 by Tarvo",
                                                "version 0.01\u03b11 by Tarvo"},
                                           Case{"greek_after_the_gap", "\x83\xb0\x83\xd0", "\u03a3\u03c3"},
                                           Case{"katakana_both_sides_of_the_gap", "\x83\x7e\x83\x80", "\u30df\u30e0"},
                                           Case{"half_width_katakana", "\xb1", "\uff71"},
                                           Case{"full_width_letters", "\x82\x60\x82\x81\x82\x4f", "\uff21\uff41\uff10"},
                                           Case{"kanji_not_covered", "\x88\x9f", "\ufffd"},
                                           Case{"lead_byte_at_the_end", "ab\x82", "ab\ufffd"},
                                           Case{"bad_trail_byte",
                                                "\x82\x7f"
                                                "c",
                                                "\ufffd\x7f"
                                                "c"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
