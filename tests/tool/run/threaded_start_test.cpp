// The threaded run when the heap refuses: every allocation the run makes, one after the other, is
// made to fail (the program's operator new replaced by one that can be told to refuse the n-th
// request from now). Whatever is refused, the run neither aborts nor hangs: it ends with an error
// that says the memory ran out, and what it passed on at frame boundaries is whole frames of the
// output an unhindered run writes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "tests/tool/test_streams.h"
#include "tool/formats/y4m_format.h"
#include "tool/formats/y4m_stream.h"
#include "tool/run/threaded_pipeline.h"
#include "tool/system/byte_streams.h"
#include "tool/system/tool_error.h"

namespace {

// Requests still granted before one is refused; negative: every one is granted.
std::atomic<int64_t> granted_before_refusal{-1};
std::atomic<bool> refused{false};

}  // namespace

void* operator new(size_t bytes) {
  if (granted_before_refusal.load() >= 0 && granted_before_refusal.fetch_sub(1) == 0) {
    refused.store(true);
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t bytes) { return operator new(bytes); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

namespace {

// The output as the program's file output passes it on: what was written up to a frame boundary
// (flush); the rest stays behind when the run fails.
class BoundaryOutput : public tool::OutputStream {
 public:
  void write(const uint8_t* src, size_t n) override { pending_.append(reinterpret_cast<const char*>(src), n); }
  void flush() override {
    bytes_ += pending_;
    pending_.clear();
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string pending_;
  std::string bytes_;
};

struct Outcome {
  std::string output;
  std::string problem;  // empty when the run succeeded
};

// Work buffers are taken from the filter's own heap (filter/work_buffers.h), which refuses the n-th
// block from now once told to.
std::atomic<int64_t> blocks_before_refusal{-1};

void* refusing_heap(size_t bytes) {
  if (blocks_before_refusal.load() >= 0 && blocks_before_refusal.fetch_sub(1) == 0) return nullptr;
  return std::malloc(bytes);
}

Outcome run(const std::string& input, int threads, int64_t refuse_after) {
  tool::MemoryInput in(input);
  tool::ByteReader reader(in);
  tool::Y4mSource source(reader);
  tool::Y4mSink sink(source.header());
  BoundaryOutput out;
  tool::Progress silent(false, stderr);
  Outcome outcome;
  refused.store(false);
  granted_before_refusal.store(refuse_after);
  try {
    tool::filter_stream_threaded(source, sink, tool::ThreadedFilter{threads, kernel_table_engine(VARIANT_FPU), {}}, out,
                                 silent);
  } catch (const tool::IoError& error) {
    outcome.problem = error.what();
  } catch (const std::bad_alloc&) {
    outcome.problem = "out of memory";  // as the program reports it
  }
  granted_before_refusal.store(-1);
  outcome.output = out.bytes();
  return outcome;
}

TEST(ThreadedRunStart, EndsWithWholeFramesAndSaysSoWhereverTheHeapRefuses) {
  std::mt19937 random(3u);
  const std::string header = "YUV4MPEG2 W64 H32 F25:1 Ip A1:1 C420jpeg";
  const tool::FrameLayout layout = tool::parse_stream_header(header).layout;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 3; ++f) frames.push_back(tool_test::mixed_frame(layout, random));
  const std::string input = tool_test::y4m_stream(header, frames);
  const size_t frame_size = tool_test::frame_bytes(frames[0]).size();

  for (int threads : {1, 4, 15}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const Outcome expected = run(input, threads, -1);
    ASSERT_EQ(expected.problem, "");
    int refusals = 0;
    for (int64_t n = 0;; ++n) {
      SCOPED_TRACE("the request after " + std::to_string(n) + " refused");
      const Outcome outcome = run(input, threads, n);
      if (!refused.load()) {
        // Every request of the run was granted: the run is the unhindered one.
        EXPECT_EQ(outcome.problem, "");
        EXPECT_EQ(outcome.output, expected.output);
        break;
      }
      ++refusals;
      ASSERT_EQ(outcome.problem.rfind("out of memory", 0), 0u) << outcome.problem;
      const std::string& out = outcome.output;
      ASSERT_LE(out.size(), expected.output.size());
      EXPECT_EQ(out, expected.output.substr(0, out.size()));
      if (!out.empty()) {
        ASSERT_GE(out.size(), header.size() + 1);
        EXPECT_EQ((out.size() - header.size() - 1) % frame_size, 0u) << "the output ends inside a frame";
      }
    }
    EXPECT_GT(refusals, threads) << "every thread's start must have been refused once";
  }
}

TEST(ThreadedRunStart, EndsBeforeAnyFrameWhereAWorkerGetsNoWorkBuffers) {
  std::mt19937 random(4u);
  const std::string header = "YUV4MPEG2 W40 H8 F25:1 Ip A1:1 C420jpeg";
  const tool::FrameLayout layout = tool::parse_stream_header(header).layout;
  const std::string input = tool_test::y4m_stream(header, {tool_test::mixed_frame(layout, random)});
  heap_allocate = refusing_heap;
  for (int threads : {1, 4, 15}) {
    // Each worker takes two blocks.
    for (int64_t n = 0; n < 2 * threads; ++n) {
      SCOPED_TRACE(std::to_string(threads) + " threads, block " + std::to_string(n) + " refused");
      blocks_before_refusal.store(n);
      const Outcome outcome = run(input, threads, -1);
      blocks_before_refusal.store(-1);
      EXPECT_EQ(outcome.problem, "out of memory: no work buffers for the filter's threads");
      EXPECT_EQ(outcome.output, "");
    }
  }
  heap_allocate = std::malloc;
}

}  // namespace
