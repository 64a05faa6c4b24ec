/*
 * Runs the test clip through the linked plug-in and compares the hash of the output with the
 * reference hash of the kernel variant that was selected. The selection outlives a single test, so
 * the fixture requests the automatic one before and after each test.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "filter/kernels.h"
#include "host/stand_in_host.h"
#include "simd/cpu_detect.h"
#include "tests/host/test_clip.h"

namespace test {
namespace {

std::string hex(uint64_t v) {
  // "0x", 16 digits and the terminator take 19 of the 24 bytes.
  char s[24];
  std::snprintf(s, sizeof s, "0x%016" PRIx64, v);
  return s;
}

struct VariantHash {
  int32_t variant;
  uint64_t hash;
};

const VariantHash VARIANT_HASHES[] = {
    {VARIANT_FPU, CLIP_HASH_FPU},
    {VARIANT_SSE, CLIP_HASH_SSE},
    {VARIANT_3DNOW, CLIP_HASH_3DNOW},
};

uint64_t reference_hash(int32_t variant) {
  for (const VariantHash& v : VARIANT_HASHES) {
    if (v.variant == variant) return v.hash;
  }
  // An ASSERT would not compile here, since it returns without a value.
  ADD_FAILURE() << "no reference hash for kernel variant " << variant;
  return 0;
}

class ReferenceOutput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(request_variant(VARIANT_AUTOMATIC)); }
  void TearDown() override { request_variant(VARIANT_AUTOMATIC); }
};

TEST_F(ReferenceOutput, TheClipChangesUnderEveryVariant) {
  EXPECT_EQ(hex(clip_input_hash()), hex(CLIP_INPUT_HASH));
  for (const VariantHash& v : VARIANT_HASHES) EXPECT_NE(v.hash, CLIP_INPUT_HASH) << variant_name(v.variant);
}

// Whatever the selection chooses on this processor, the output is that variant's, bit for bit, on
// every build and in "Veltrane.auf" under Wine.
TEST_F(ReferenceOutput, SelectedVariant) {
  int32_t selected = -1;
  // The callback captures the variant from within the run, so the hash is looked up for what was
  // selected there.
  const uint64_t hash = clip_output_hash(host::PluginModule::linked(), [&] { selected = cpu_variant; });
  EXPECT_EQ(hex(hash), hex(reference_hash(selected))) << "selected variant: " << variant_name(selected);
}

class PinnedVariant : public ReferenceOutput, public ::testing::WithParamInterface<VariantHash> {};

TEST_P(PinnedVariant, GivesItsReferenceOutput) {
  const int32_t variant = GetParam().variant;
  if (!variant_runs_here(variant)) GTEST_SKIP() << "the " << variant_name(variant) << " kernels do not run here";
  ASSERT_TRUE(request_variant(variant));
  int32_t selected = -1;
  const uint64_t hash = clip_output_hash(host::PluginModule::linked(), [&] { selected = cpu_variant; });
  // Checked before the hash, so that a run under another variant is reported as such and not as
  // wrong output.
  ASSERT_EQ(selected, variant);
  EXPECT_EQ(hex(hash), hex(GetParam().hash));
}

INSTANTIATE_TEST_SUITE_P(Variants, PinnedVariant, ::testing::ValuesIn(VARIANT_HASHES),
                         [](const auto& info) { return std::string(variant_name(info.param.variant)); });

// The real plug-in through the host: a frame beyond 720 columns is refused and comes out as it went in.
TEST_F(ReferenceOutput, RefusedFrameComesOutUnchanged) {
  host::StandInHost host(host::PluginModule::linked(), 736, 16, 721, 16);
  ASSERT_TRUE(host.start());
  PIXEL_YC* slot = host.input_slot();
  // The remainder keeps y within 0..976, which fits int16_t, and rows differ because 736 is no
  // multiple of 977: row 1 starts at 736.
  for (int32_t i = 0; i < 736 * 16; ++i) slot[i] = PIXEL_YC{static_cast<int16_t>(i % 977), 1, 2};
  host.push_input();
  host.end_input();
  const PIXEL_YC* output = nullptr;
  EXPECT_EQ(host.process(&output), 0);
  for (int32_t i = 0; i < 736 * 16; ++i) {
    // Columns 721 to 735 lie outside the frame, in the area the host pads itself, so they are not
    // compared.
    if (i % 736 < 721) {
      ASSERT_EQ(output[i].y, i % 977) << "pixel " << i;
    }
  }
}

}  // namespace
}  // namespace test
