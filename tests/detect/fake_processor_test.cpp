// The detection and the selection against described processors: the same code the hardware runs,
// with the flags register, CPUID and the operating system's SSE test played by a fake that records
// what was asked of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filter/kernels.h"
#include "simd/cpu_detect.h"
#include "simd/cpu_probe.h"

namespace {

// On a real processor, software can change this bit only where CPUID exists, which is how the
// detection learns whether it may ask.
constexpr uintptr_t ID_FLAG = 0x00200000;
constexpr uintptr_t ZERO_FLAG = 0x00000040;
constexpr uintptr_t STATUS_FLAGS = 0x000008d5;  // CF PF AF ZF SF OF
constexpr uint32_t SSE = 0x02000000;
constexpr uint32_t THREEDNOW = 0x80000000;

struct FakeProcessor {
  const char* name;
  bool has_cpuid;           // whether the ID flag can be changed
  bool status_flags_drift;  // each read sees a different zero flag, as compiled code leaves it
  uint32_t leaf1_edx;
  uint32_t highest_extended_leaf;
  uint32_t ext1_edx;
  bool os_runs_sse;
};

// The one fake in use and what it saw.
struct Recorder {
  // Null until use() sets it; the fakes below dereference it unchecked, so use() must come before
  // any call that probes.
  const FakeProcessor* cpu = nullptr;
  uintptr_t flags = 0;
  unsigned flag_reads = 0;
  // Holds the values as they were passed in, before fake_write_flags drops an ID flag change the
  // processor would not accept.
  std::vector<uintptr_t> flag_writes;
  std::vector<uint32_t> leaves;
  unsigned os_tests = 0;
  // Stays set once CPUID is asked of a processor whose ID flag is fixed; a real one would fault
  // there, while the fake answers and leaves the failure to the tests.
  bool cpuid_without_id_flag = false;
};
Recorder fake;

uintptr_t fake_read_flags() {
  ++fake.flag_reads;
  // The counter has already been raised, so with drift the first, third and later odd reads show
  // the zero flag inverted: 0x246 reads as 0x206, then as 0x246. A detection that compared whole
  // register values instead of the ID flag alone would take that for a change and go on to CPUID.
  return fake.cpu->status_flags_drift && (fake.flag_reads % 2) ? fake.flags ^ ZERO_FLAG : fake.flags;
}

void fake_write_flags(uintptr_t value) {
  fake.flag_writes.push_back(value);
  // The ID flag keeps its current value while the other bits are taken over: writing 0x00200246
  // over 0x00000246 stores 0x00000246, so reading back shows no change.
  if (!fake.cpu->has_cpuid) value = (value & ~ID_FLAG) | (fake.flags & ID_FLAG);
  fake.flags = value;
}

cpuid_result fake_cpuid(uint32_t leaf) {
  // Recorded before the answer is chosen, so the list keeps the order of the questions and also
  // leaves that get only zeros.
  fake.leaves.push_back(leaf);
  if (!fake.cpu->has_cpuid) fake.cpuid_without_id_flag = true;
  switch (leaf) {
    case 1:
      return {0x00000673, 0, 0, fake.cpu->leaf1_edx};
    case 0x80000000:
      return {fake.cpu->highest_extended_leaf, 0, 0, 0};
    case 0x80000001:
      return {0, 0, 0, fake.cpu->ext1_edx};
    default:
      return {0, 0, 0, 0};
  }
}

bool fake_os_runs_sse() {
  ++fake.os_tests;
  return fake.cpu->os_runs_sse;
}

constexpr cpu_probe FAKE_PROBE = {fake_read_flags, fake_write_flags, fake_cpuid};

// Starts a case with an empty record. Only the address of cpu is kept, so it must outlive the
// probing; the processors here are namespace constants.
void use(const FakeProcessor& cpu, uintptr_t initial_flags) {
  fake = Recorder{};
  fake.cpu = &cpu;
  fake.flags = initial_flags;
}

// Restoring means writing back the value saved first, which leaves the ID flag where it was.
void expect_flags_restored(uintptr_t initial_flags) {
  ASSERT_FALSE(fake.flag_writes.empty());
  // Relies on the detection saving its very first read, which is an odd one and so has the zero
  // flag inverted under drift: 0x246 on entry must be written back as 0x206.
  uintptr_t saved = fake.cpu->status_flags_drift ? initial_flags ^ ZERO_FLAG : initial_flags;
  EXPECT_EQ(fake.flag_writes.back(), saved);
  // Status flags are masked out because a drifting read legitimately restores another zero flag:
  // 0x206 and 0x246 both reduce to 0x202.
  EXPECT_EQ(fake.flags & ~STATUS_FLAGS, initial_flags & ~STATUS_FLAGS);
}

const FakeProcessor I486 = {"i486 without CPUID", false, false, 0, 0, 0, true};
const FakeProcessor I486_DRIFT = {"i486, status flags drifting", false, true, 0, 0, 0, true};
const FakeProcessor PENTIUM3 = {"SSE", true, false, SSE, 0x80000000, 0, true};
const FakeProcessor ATHLON_XP = {"SSE and 3DNow!", true, false, SSE, 0x80000008, THREEDNOW, true};
const FakeProcessor PENTIUM3_OLD_OS = {"SSE, system faults on SSE", true, false, SSE, 0x80000000, 0, false};
const FakeProcessor ATHLON_XP_OLD_OS = {
    "SSE and 3DNow!, system faults on SSE", true, false, SSE, 0x80000008, THREEDNOW, false};
// Every leaf 1 EDX bit except SSE is set, so a test of any wrong bit would report SSE here.
// PENTIUM2 does the same for the 3DNow! bit.
const FakeProcessor K6_2 = {"3DNow! without SSE", true, false, ~SSE, 0x80000001, THREEDNOW, false};
const FakeProcessor K6_2_FAST_FLAGS = {"3DNow!, status flags drifting", true, true, 0, 0x80000005, THREEDNOW, false};
const FakeProcessor PENTIUM2 = {
    "no SSE, extended leaves without 3DNow!", true, false, ~SSE, 0x80000008, ~THREEDNOW, true};
// This and the next two processors would show 3DNow! in leaf 0x80000001, but their highest
// extended leaf lies below it. Detection must stop after leaf 0x80000000 and settle on the FPU
// variant.
const FakeProcessor EXT_LEAF_0X80000000 = {
    "highest extended leaf 0x80000000", true, false, 0, 0x80000000, THREEDNOW, true};
const FakeProcessor EXT_LEAF_BASIC_ECHO = {
    "highest extended leaf below 0x80000000", true, false, 0, 0x00000002, THREEDNOW, true};
const FakeProcessor EXT_LEAF_ZERO = {"highest extended leaf 0", true, false, 0, 0, THREEDNOW, true};

// The variant detected from CPUID alone and the one selected once the system has its say differ
// only where the system faults on SSE. The leaves are compared as an exact sequence, so an extra,
// repeated or reordered question fails.
struct SelectionCase {
  const FakeProcessor* cpu;
  int32_t detected;
  int32_t selected;
  std::vector<uint32_t> leaves;
  bool os_tested;
};

const std::vector<uint32_t> NO_LEAVES = {};
const std::vector<uint32_t> LEAF_1 = {1};
const std::vector<uint32_t> UP_TO_EXT_MAX = {1, 0x80000000};
const std::vector<uint32_t> ALL_LEAVES = {1, 0x80000000, 0x80000001};

// SSE in leaf 1 ends the questions, and the extended leaves are read only without it.
// ATHLON_XP_OLD_OS is therefore selected as FPU despite its 3DNow! bit: only leaf 1 was asked.
const SelectionCase SELECTION_CASES[] = {
    {&I486, VARIANT_FPU, VARIANT_FPU, NO_LEAVES, false},
    {&I486_DRIFT, VARIANT_FPU, VARIANT_FPU, NO_LEAVES, false},
    {&PENTIUM3, VARIANT_SSE, VARIANT_SSE, LEAF_1, true},
    {&ATHLON_XP, VARIANT_SSE, VARIANT_SSE, LEAF_1, true},
    {&PENTIUM3_OLD_OS, VARIANT_SSE, VARIANT_FPU, LEAF_1, true},
    {&ATHLON_XP_OLD_OS, VARIANT_SSE, VARIANT_FPU, LEAF_1, true},
    {&K6_2, VARIANT_3DNOW, VARIANT_3DNOW, ALL_LEAVES, false},
    {&K6_2_FAST_FLAGS, VARIANT_3DNOW, VARIANT_3DNOW, ALL_LEAVES, false},
    {&PENTIUM2, VARIANT_FPU, VARIANT_FPU, ALL_LEAVES, false},
    {&EXT_LEAF_0X80000000, VARIANT_FPU, VARIANT_FPU, UP_TO_EXT_MAX, false},
    {&EXT_LEAF_BASIC_ECHO, VARIANT_FPU, VARIANT_FPU, UP_TO_EXT_MAX, false},
    {&EXT_LEAF_ZERO, VARIANT_FPU, VARIANT_FPU, UP_TO_EXT_MAX, false},
};

// Both settings of the ID flag on entry, each with some status flags and the interrupt flag set.
const uintptr_t INITIAL_FLAGS[] = {0x00000246, 0x00200246};

TEST(FakeProcessor, DetectionAsksOnlyWhatItNeeds) {
  for (const SelectionCase& c : SELECTION_CASES) {
    for (uintptr_t initial : INITIAL_FLAGS) {
      SCOPED_TRACE(testing::Message() << c.cpu->name << ", flags on entry 0x" << std::hex << initial);
      use(*c.cpu, initial);
      EXPECT_EQ(detect_variant_using(FAKE_PROBE), c.detected);
      EXPECT_EQ(fake.leaves, c.leaves);
      EXPECT_FALSE(fake.cpuid_without_id_flag);
      EXPECT_EQ(fake.os_tests, 0u);
      expect_flags_restored(initial);
    }
  }
}

TEST(FakeProcessor, SelectionTestsTheSystemOnlyForSse) {
  for (const SelectionCase& c : SELECTION_CASES) {
    for (uintptr_t initial : INITIAL_FLAGS) {
      SCOPED_TRACE(testing::Message() << c.cpu->name << ", flags on entry 0x" << std::hex << initial);
      use(*c.cpu, initial);
      EXPECT_EQ(select_variant_using(FAKE_PROBE, fake_os_runs_sse, VARIANT_AUTOMATIC), c.selected);
      EXPECT_EQ(fake.leaves, c.leaves);
      EXPECT_FALSE(fake.cpuid_without_id_flag);
      EXPECT_EQ(fake.os_tests, c.os_tested ? 1u : 0u);
      expect_flags_restored(initial);
    }
  }
}

// Leaves are not listed here, since a request can need more of them than the automatic choice:
// ATHLON_XP runs 3DNow! on request, though detection stops at its SSE bit.
struct RequestCase {
  const FakeProcessor* cpu;
  int32_t requested;
  int32_t selected;
};

// A request the processor can run replaces the automatic choice; any other leaves it.
const RequestCase REQUEST_CASES[] = {
    {&ATHLON_XP, VARIANT_FPU, VARIANT_FPU},
    {&ATHLON_XP, VARIANT_3DNOW, VARIANT_3DNOW},
    {&ATHLON_XP, VARIANT_SSE, VARIANT_SSE},
    {&ATHLON_XP_OLD_OS, VARIANT_SSE, VARIANT_FPU},
    {&ATHLON_XP_OLD_OS, VARIANT_3DNOW, VARIANT_3DNOW},
    {&PENTIUM3, VARIANT_3DNOW, VARIANT_SSE},
    {&PENTIUM3, VARIANT_FPU, VARIANT_FPU},
    {&K6_2, VARIANT_SSE, VARIANT_3DNOW},
    {&K6_2, VARIANT_FPU, VARIANT_FPU},
    {&EXT_LEAF_BASIC_ECHO, VARIANT_3DNOW, VARIANT_FPU},
    {&I486, VARIANT_SSE, VARIANT_FPU},
    {&I486, VARIANT_3DNOW, VARIANT_FPU},
};

TEST(FakeProcessor, RequestNarrowsToWhatTheProcessorRuns) {
  for (const RequestCase& c : REQUEST_CASES) {
    SCOPED_TRACE(testing::Message() << c.cpu->name << ", requested " << variant_name(c.requested));
    use(*c.cpu, INITIAL_FLAGS[0]);
    EXPECT_EQ(select_variant_using(FAKE_PROBE, fake_os_runs_sse, c.requested), c.selected);
    EXPECT_FALSE(fake.cpuid_without_id_flag);
    expect_flags_restored(INITIAL_FLAGS[0]);
  }
}

struct RunsCase {
  const FakeProcessor* cpu;
  bool fpu, sse, threednow;
};

const RunsCase RUNS_CASES[] = {
    {&I486, true, false, false},
    {&PENTIUM3, true, true, false},
    {&ATHLON_XP, true, true, true},
    {&ATHLON_XP_OLD_OS, true, false, true},
    {&K6_2, true, false, true},
    {&PENTIUM2, true, false, false},
    {&EXT_LEAF_BASIC_ECHO, true, false, false},
};

TEST(FakeProcessor, VariantRunsAsksTheProcessorForThatVariant) {
  for (const RunsCase& c : RUNS_CASES) {
    SCOPED_TRACE(c.cpu->name);
    // Indexed by variant number, where 3DNow! comes before SSE, unlike the field order of
    // RunsCase.
    const bool expected[VARIANT_COUNT] = {c.fpu, c.threednow, c.sse};
    for (int32_t variant = 0; variant < VARIANT_COUNT; ++variant) {
      SCOPED_TRACE(variant_name(variant));
      use(*c.cpu, INITIAL_FLAGS[1]);
      EXPECT_EQ(variant_runs_using(variant, FAKE_PROBE, fake_os_runs_sse), expected[variant]);
      EXPECT_FALSE(fake.cpuid_without_id_flag);
      // A variant may be answered without touching the flags register, and expect_flags_restored
      // fails on an empty write list, so the check applies only after a write.
      if (!fake.flag_writes.empty()) expect_flags_restored(INITIAL_FLAGS[1]);
    }
    use(*c.cpu, INITIAL_FLAGS[1]);
    // One past the last variant, and the automatic request, name nothing that can run, so both
    // must give false on every processor.
    EXPECT_FALSE(variant_runs_using(VARIANT_COUNT, FAKE_PROBE, fake_os_runs_sse));
    EXPECT_FALSE(variant_runs_using(VARIANT_AUTOMATIC, FAKE_PROBE, fake_os_runs_sse));
  }
}

}  // namespace
