#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "plugin/plugin.h"

namespace {

// The bytes the editor reads, terminator included.
std::string text(const char* s) { return std::string(s) + '\0'; }
std::string bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

TEST(Descriptor, GetFilterTableReturnsTheSameRecordEveryTime) {
  FILTER_DLL* first = GetFilterTable();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetFilterTable(), first);
  EXPECT_EQ(GetFilterTable(), first);
}

TEST(Descriptor, FieldsAreWhatTheEditorReads) {
  const FILTER_DLL& d = *GetFilterTable();
  EXPECT_EQ(d.flag, 0x00080000);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 0);
  EXPECT_EQ(text(d.name), bytes({'Q', 'u', 'i', 'l', 'l', 'm', 'e', 'r', 'e', 0}));

  ASSERT_EQ(d.track_n, 2);
  EXPECT_EQ(text(d.track_name[0]), bytes({0x32, 0x44, 0x82, 0xB5, 0x82, 0xAB, 0x82, 0xA2, 0}));
  EXPECT_EQ(text(d.track_name[1]), bytes({0x33, 0x44, 0x82, 0xB5, 0x82, 0xAB, 0x82, 0xA2, 0}));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(d.track_default[i], 50) << "trackbar " << i;
    EXPECT_EQ(d.track_s[i], 0) << "trackbar " << i;
    EXPECT_EQ(d.track_e[i], 100) << "trackbar " << i;
  }

  EXPECT_EQ(d.check_n, 0);
  EXPECT_EQ(d.check_name, nullptr);
  EXPECT_EQ(d.check_default, nullptr);

  EXPECT_EQ(d.func_proc, &func_proc);
  EXPECT_EQ(d.func_init, &func_init);
  EXPECT_EQ(d.func_exit, &func_exit);

  EXPECT_EQ(text(d.information), std::string("version 0.01") + bytes({0x83, 0xBF}) + "1 by Tarvo" + '\0');
}

// The editor calls every callback it finds and keeps every runtime field it finds filled in, so each
// field without a value of the filter's own must be zero: the record with the fields above cleared is
// all zero bytes.
TEST(Descriptor, EveryOtherFieldIsZero) {
  FILTER_DLL rest = *GetFilterTable();
  rest.flag = 0;
  rest.name = nullptr;
  rest.track_n = 0;
  rest.track_name = nullptr;
  rest.track_default = nullptr;
  rest.track_s = nullptr;
  rest.track_e = nullptr;
  rest.func_proc = nullptr;
  rest.func_init = nullptr;
  rest.func_exit = nullptr;
  rest.information = nullptr;
  const auto* byte = reinterpret_cast<const unsigned char*>(&rest);
  for (size_t i = 0; i < sizeof rest; ++i) EXPECT_EQ(byte[i], 0) << "byte " << i << " of the descriptor";
}

}  // namespace
