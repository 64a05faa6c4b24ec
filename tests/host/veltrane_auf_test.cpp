// "Veltrane.auf" loaded the way the editor loads it, by a program that has none of the plug-in's
// code of its own and whose x87 control word is the mingw start-up value, 0x037f (64-bit precision).
#include <cpuid.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "host/stand_in_host.h"
#include "tests/host/test_clip.h"

namespace test {
namespace {

constexpr uint16_t MINGW_CONTROL_WORD = 0x037f;
constexpr uint16_t PRECISION_CONTROL = 0x0300;
constexpr uint16_t PRECISION_53_BITS = 0x0200;

uint16_t control_word() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void set_control_word(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

// The build's path of the DLL as Windows names it: the Unix root is drive Z: under Wine.
std::string plugin_path() {
  std::string path = VELTRANE_AUF_PATH;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  return path;
}

host::PluginModule load_as_the_editor_does() {
  set_control_word(MINGW_CONTROL_WORD);
  return host::PluginModule::load(plugin_path());
}

std::string hex(uint64_t v) {
  char s[24];
  std::snprintf(s, sizeof s, "0x%016" PRIx64, v);
  return s;
}

TEST(VeltraneAuf, LoadingSetsDoublePrecisionOnTheLoadingThread) {
  host::PluginModule plugin = load_as_the_editor_does();
  const uint16_t cw = control_word();
  EXPECT_EQ(cw & PRECISION_CONTROL, PRECISION_53_BITS) << std::hex << "control word 0x" << cw;
  EXPECT_EQ(cw & ~PRECISION_CONTROL, MINGW_CONTROL_WORD & ~PRECISION_CONTROL)
      << std::hex << "control word 0x" << cw << ": only the precision may change";
}

TEST(VeltraneAuf, PresentsItsDescriptor) {
  host::PluginModule plugin = load_as_the_editor_does();
  const FILTER_DLL& d = plugin.descriptor();
  EXPECT_EQ(d.flag, 0x00080000);
  EXPECT_STREQ(d.name, "Quillmere");
  ASSERT_EQ(d.track_n, 2);
  EXPECT_STREQ(d.track_name[0], "2D\x82\xB5\x82\xAB\x82\xA2");
  EXPECT_STREQ(d.track_name[1], "3D\x82\xB5\x82\xAB\x82\xA2");
  EXPECT_EQ(d.check_n, 0);
  EXPECT_STREQ(d.information,
               "version 0.01\x83\xBF"
               "1 by Tarvo");
  EXPECT_NE(d.func_proc, nullptr);
  EXPECT_NE(d.func_init, nullptr);
  EXPECT_NE(d.func_exit, nullptr);
}

// Bit for bit the output of the native build with the plug-in linked in, for the same variant.
TEST(VeltraneAuf, FiltersTheClipAsTheNativeBuildDoes) {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (edx & bit_SSE) == 0) {
    GTEST_SKIP() << "this processor has no SSE; the reference hash is for the SSE kernels";
  }
  EXPECT_EQ(hex(clip_output_hash(load_as_the_editor_does())), hex(CLIP_HASH_SSE));
}

}  // namespace
}  // namespace test
