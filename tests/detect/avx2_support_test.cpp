// Whether the eight-column AVX2 cleaner may run: the detection against described processors, with CPUID
// and XGETBV played by a fake that records what was asked, and on this machine against what Linux
// reports in /proc/cpuinfo, which lists avx2 only where the processor has it and the kernel saves the
// YMM state.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simd/avx2_support.h"
#include "simd/cpu_probe.h"

namespace {

constexpr uint32_t OSXSAVE = 1u << 27;  // leaf 1 ECX
constexpr uint32_t AVX = 1u << 28;      // leaf 1 ECX
constexpr uint32_t AVX2 = 1u << 5;      // leaf 7 EBX
constexpr uint64_t XMM_STATE = 1u << 1, YMM_STATE = 1u << 2, X87_STATE = 1u << 0;

struct FakeProcessor {
  const char* name;
  uint32_t highest_leaf;
  uint32_t leaf1_ecx;
  uint32_t leaf7_ebx;
  uint64_t xcr0;
  bool runs_avx2;
};

struct Recorder {
  const FakeProcessor* cpu = nullptr;
  std::vector<uint32_t> leaves;
  unsigned xcr0_reads = 0;
};
Recorder fake;

cpuid_result fake_cpuid(uint32_t leaf) {
  fake.leaves.push_back(leaf);
  switch (leaf) {
    case 0:
      return {fake.cpu->highest_leaf, 0x68747541, 0x444d4163, 0x69746e65};
    case 1:
      return {0x00800f12, 0, fake.cpu->leaf1_ecx, 0x178bfbff};
    case 7:
      // Above the highest leaf a processor answers with another leaf's values; these would say AVX2.
      return {0, fake.cpu->highest_leaf >= 7 ? fake.cpu->leaf7_ebx : 0xffffffffu, 0, 0};
    default:
      return {0, 0, 0, 0};
  }
}

uint64_t fake_xcr0() {
  ++fake.xcr0_reads;
  return fake.cpu->xcr0;
}

uintptr_t no_flags() { return 0; }
void ignore_flags(uintptr_t) {}

constexpr cpu_probe FAKE_PROBE = {no_flags, ignore_flags, fake_cpuid};

constexpr uint32_t BOTH = OSXSAVE | AVX;
constexpr uint64_t SAVED = X87_STATE | XMM_STATE | YMM_STATE;

const FakeProcessor PROCESSORS[] = {
    {"AVX2, state saved", 0x10, BOTH, AVX2, SAVED, true},
    {"AVX2 with more state saved", 0x0d, BOTH, AVX2 | 1u << 16, SAVED | 0xe0, true},
    {"AVX but no AVX2", 0x0d, BOTH, 0, SAVED, false},
    {"no leaf 7", 0x06, BOTH, AVX2, SAVED, false},
    {"AVX2 without OSXSAVE", 0x0d, AVX, AVX2, SAVED, false},
    {"AVX2 without AVX", 0x0d, OSXSAVE, AVX2, SAVED, false},
    {"YMM state not saved", 0x0d, BOTH, AVX2, X87_STATE | XMM_STATE, false},
    {"XMM state not saved", 0x0d, BOTH, AVX2, X87_STATE | YMM_STATE, false},
};

class DescribedProcessor : public ::testing::TestWithParam<FakeProcessor> {};

TEST_P(DescribedProcessor, RunsAvx2OnlyWithProcessorAndSystemSupport) {
  fake = Recorder{};
  fake.cpu = &GetParam();
  EXPECT_EQ(avx2_runs_using(FAKE_PROBE, fake_xcr0), GetParam().runs_avx2);
}

// XGETBV faults where the system has not enabled it, so it runs only after OSXSAVE has been seen.
TEST_P(DescribedProcessor, ReadsXcr0OnlyWhereTheSystemEnabledIt) {
  fake = Recorder{};
  fake.cpu = &GetParam();
  avx2_runs_using(FAKE_PROBE, fake_xcr0);
  if ((GetParam().leaf1_ecx & OSXSAVE) == 0) {
    EXPECT_EQ(fake.xcr0_reads, 0u);
  }
  for (uint32_t leaf : fake.leaves) {
    if (leaf == 7) {
      EXPECT_GE(GetParam().highest_leaf, 7u) << "leaf 7 asked of a processor without it";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fake, DescribedProcessor, ::testing::ValuesIn(PROCESSORS),
                         [](const ::testing::TestParamInfo<FakeProcessor>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// The flags of the first processor in /proc/cpuinfo; empty where there is no such file.
std::vector<std::string> cpuinfo_flags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::vector<std::string> flags;
    for (std::string w; words >> w;) flags.push_back(w);
    return flags;
  }
  return {};
}

TEST(ThisProcessor, RunsAvx2ExactlyWhereLinuxSaysSo) {
  const std::vector<std::string> flags = cpuinfo_flags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo to compare with";
  bool listed = false;
  for (const std::string& f : flags) listed = listed || f == "avx2";
  EXPECT_EQ(avx2_runs_here(), listed);
  EXPECT_EQ(avx2_runs_here(), avx2_runs_here()) << "the answer is remembered";
}

}  // namespace
