// The exception guard of the operating system's SSE test, with real faults: xorps on a processor
// without SSE, and ud2 everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filter/kernels.h"
#include "simd/cpu_detect.h"
#include "simd/sse_guard.h"
#include "tests/common/float_bits.h"
#include "tests/detect/processor_state.h"

#if !defined(_WIN32)
#include <csignal>
#endif

namespace {

#if !defined(_WIN32)

// Stands for whatever SIGILL handler the program had before; never called.
void earlier_sigill_handler(int) {}

// Installs earlier_sigill_handler for the test and puts the default back afterwards.
class SigillDisposition {
 public:
  SigillDisposition() {
    struct sigaction earlier = {};
    earlier.sa_handler = earlier_sigill_handler;
    sigemptyset(&earlier.sa_mask);
    sigaction(SIGILL, &earlier, &original_);
  }
  ~SigillDisposition() { sigaction(SIGILL, &original_, nullptr); }

  static void expect_earlier_handler_back() {
    struct sigaction now;
    ASSERT_EQ(sigaction(SIGILL, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, earlier_sigill_handler) << "the guard left its own SIGILL handler";
    sigset_t blocked;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &blocked), 0);
    EXPECT_FALSE(sigismember(&blocked, SIGILL)) << "SIGILL stayed blocked after the guard";
  }

 private:
  struct sigaction original_;
};

#else

// Windows keeps no handler disposition and no signal mask to compare.
class SigillDisposition {
 public:
  static void expect_earlier_handler_back() {}
};

#endif

// The x87 reference kernel on fixed random input: its bits depend on the precision setting, so a
// fault that left the control word reset would show here.
std::vector<float> scalar_transform() {
  std::vector<float> x = test::random_floats(COLUMN_LEN, 12345u, -255.0f, 255.0f);
  std::vector<float> out(COLUMN_LEN);
  dwt_forward_fpu(x.data(), COLUMN_LEN, out.data());
  return out;
}

struct GuardCase {
  const char* what;
  bool (*run)();
  bool completes;  // on this processor
  bool keeps_mxcsr;
};

void run_guard_twice(const GuardCase& c, bool runs_sse) {
  const bool check_mxcsr = runs_sse && c.keeps_mxcsr;
  const uint16_t thread_x87 = test::x87_control_word();
  const uint32_t thread_mxcsr = runs_sse ? test::mxcsr() : 0u;
  const std::vector<float> reference = scalar_transform();
  {
    [[maybe_unused]] SigillDisposition disposition;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(testing::Message() << c.what << ", call " << round + 1);
      test::set_x87_control_word(test::UNUSUAL_X87_CONTROL);
      if (runs_sse) test::set_mxcsr(test::UNUSUAL_MXCSR);
      EXPECT_EQ(c.run(), c.completes);
      const uint16_t x87_after = test::x87_control_word();
      const uint32_t mxcsr_after = runs_sse ? test::mxcsr() : 0u;
      test::set_x87_control_word(thread_x87);
      if (runs_sse) test::set_mxcsr(thread_mxcsr);
      EXPECT_EQ(x87_after, test::UNUSUAL_X87_CONTROL) << std::hex << "x87 control word 0x" << x87_after;
      if (check_mxcsr) {
        EXPECT_EQ(mxcsr_after, test::UNUSUAL_MXCSR) << std::hex << "MXCSR 0x" << mxcsr_after;
      }
      SigillDisposition::expect_earlier_handler_back();
    }
  }
  // Afterwards the program carries on, with the same x87 results as before.
  const std::vector<float> again = scalar_transform();
  EXPECT_TRUE(test::same_bits(reference.data(), again.data(), COLUMN_LEN));
}

TEST(SseGuard, XorpsRunsExactlyWhereSseDoes) {
  const test::ExpectedProcessor* p = test::expected_processor();
  if (p == nullptr) GTEST_SKIP() << "VELTRANE_TEST_CPU names no processor this test knows";
  run_guard_twice({"xorps", os_supports_sse, p->runs_sse, true}, p->runs_sse);
}

// ud2 faults on every processor: the fault path of the guard, also where SSE runs. Windows resumes
// from the full context it saved, MXCSR included. Linux hands the signal handler a fresh SSE state
// that the jump back keeps; the guarded xorps cannot meet that, since where it faults there is no
// SSE state, so only the x87 control word is put back and checked there.
TEST(SseGuard, FaultingInstructionIsCaughtAndReportsFalse) {
  const test::ExpectedProcessor* p = test::expected_processor();
  const bool runs_sse = p != nullptr && p->runs_sse;
#if defined(_WIN32)
  const bool keeps_mxcsr = true;
#else
  const bool keeps_mxcsr = false;
#endif
  run_guard_twice({"ud2", guarded_ud2_completes, false, keeps_mxcsr}, runs_sse);
}

}  // namespace
