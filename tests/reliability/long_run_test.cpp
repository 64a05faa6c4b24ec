// A long stream through the veltrane program itself: 20,000 small frames written into its standard
// input as they are made and read back from its standard output, while the program's resident memory
// is sampled. However long the stream, the run holds a fixed number of frames, so the resident size
// must stay where it was once the run had settled. The output is checked as it arrives: same size,
// chroma unchanged, luma filtered, and every byte as the program writes it on one thread (a second
// run of it, beside the first), so that a frame spoilt by a frame the threads hold after it cannot
// pass however rarely it happens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace reliability {
namespace {

constexpr int FRAMES = 20000;
// 4:2:0 at 8 bits; an odd size, so that every frame is also rounded up (to 48 x 30) by the plug-in.
constexpr int W = 40;
constexpr int H = 30;
constexpr size_t LUMA_BYTES = size_t{W} * H;
constexpr size_t FRAME_BYTES = LUMA_BYTES + 2 * size_t{W / 2} * (H / 2);
const std::string HEADER = "YUV4MPEG2 W40 H30 F25:1 Ip A1:1 C420jpeg\n";
const std::string MARKER = "FRAME\n";

// The resident size after this many frames is the baseline: by then every buffer the run needs
// exists and the heap has settled. Later samples may exceed it by the margin only.
constexpr int SETTLED_AFTER = 2000;
constexpr int SAMPLE_EVERY = 1000;
constexpr long MARGIN_KIB = 1024;

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps freed blocks aside before reusing them; a bounded quarantine fills
// well before the baseline sample, so that the resident size can settle. Its stacks for use after
// return, one for each of the program's threads, are touched page by page as calls come and go and
// level off only long after the program's own memory has: they stay off for this run. Added to
// whatever options the test itself runs with.
void bound_quarantine() {
  const char* given = std::getenv("ASAN_OPTIONS");
  std::string options = given != nullptr && *given != '\0' ? std::string(given) + ":" : std::string();
  setenv("ASAN_OPTIONS", (options + "quarantine_size_mb=16:detect_stack_use_after_return=0").c_str(), 1);
}
#endif

// Frame n: luma noise over the video range, so that the filter finds dots everywhere, and chroma
// that records the frame number. Reproducible from n alone, so that the reader can rebuild it.
std::string make_frame(int n) {
  std::string frame(FRAME_BYTES, '\0');
  uint32_t state = 2654435761u * static_cast<uint32_t>(n + 1);
  for (size_t i = 0; i < LUMA_BYTES; ++i) {
    state = state * 1664525u + 1013904223u;
    frame[i] = static_cast<char>(16 + (state >> 24) % 220);
  }
  for (size_t i = LUMA_BYTES; i < FRAME_BYTES; ++i) frame[i] = static_cast<char>((n + i) & 0xff);
  return frame;
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A program that writes nothing for this long has hung (a frame of the threaded run waiting for one
// that it gave up, say): its output is taken as broken off.
constexpr int STALL_MS = 60000;

// Reads exactly n bytes; fewer at the end of the stream, or where the stream stalls.
size_t read_exactly(int fd, std::string& bytes, size_t n) {
  bytes.resize(n);
  size_t done = 0;
  while (done < n) {
    pollfd readable{fd, POLLIN, 0};
    const int ready = poll(&readable, 1, STALL_MS);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t got = read(fd, &bytes[done], n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return done;
}

// VmRSS of a process, in KiB; -1 when it cannot be read.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The program with its standard input and output on pipes; standard error stays the test's.
struct Child {
  pid_t pid = -1;
  int to_child = -1;
  int from_child = -1;
};

// Threads of the run measured, named so that it is the threaded run on any machine.
const char* const THREADS = "4";

Child start_tool(const char* threads) {
  int in_pipe[2];
  int out_pipe[2];
  // Closed on exec: a program started later must not hold the ends of an earlier one's pipes, which
  // would keep its input from ending.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
#if defined(__SANITIZE_ADDRESS__)
    bound_quarantine();
#endif
    execl(VELTRANE_TOOL, VELTRANE_TOOL, "--quiet", "--plugin-output", "--threads", threads,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  return {pid, in_pipe[1], out_pipe[0]};
}

TEST(LongRun, TwentyThousandFramesInConstantMemory) {
  signal(SIGPIPE, SIG_IGN);  // a program that dies early shows in its exit status, not as our death
  const Child child = start_tool(THREADS);
  ASSERT_GT(child.pid, 0) << "cannot start " << VELTRANE_TOOL;
  const Child one_thread = start_tool("1");
  ASSERT_GT(one_thread.pid, 0) << "cannot start " << VELTRANE_TOOL;

  // A writer for each, so that neither waits for the other's reading.
  const auto feed = [](int to_child) {
    bool ok = write_all(to_child, HEADER);
    for (int n = 0; ok && n < FRAMES; ++n) ok = write_all(to_child, MARKER + make_frame(n));
    close(to_child);
  };
  std::thread writer(feed, child.to_child);
  std::thread one_thread_writer(feed, one_thread.to_child);

  std::string header;
  std::string chunk;
  std::string expected;
  int frames_read = 0;
  int64_t luma_changed = 0;
  bool output_as_expected = read_exactly(child.from_child, header, HEADER.size()) == HEADER.size() && header == HEADER;
  output_as_expected = output_as_expected &&
                       read_exactly(one_thread.from_child, header, HEADER.size()) == HEADER.size() && header == HEADER;
  std::vector<long> samples;  // resident KiB after SETTLED_AFTER, then every SAMPLE_EVERY frames
  while (output_as_expected && frames_read < FRAMES) {
    if (read_exactly(child.from_child, chunk, MARKER.size() + FRAME_BYTES) != MARKER.size() + FRAME_BYTES ||
        chunk.compare(0, MARKER.size(), MARKER) != 0) {
      output_as_expected = false;
      break;
    }
    const std::string input = make_frame(frames_read);
    const std::string output = chunk.substr(MARKER.size());
    if (output.compare(LUMA_BYTES, std::string::npos, input, LUMA_BYTES, std::string::npos) != 0) {
      ADD_FAILURE() << "frame " << frames_read + 1 << ": chroma changed";
      output_as_expected = false;
      break;
    }
    for (size_t i = 0; i < LUMA_BYTES; ++i) luma_changed += output[i] != input[i];
    if (read_exactly(one_thread.from_child, expected, MARKER.size() + FRAME_BYTES) != MARKER.size() + FRAME_BYTES) {
      ADD_FAILURE() << "the run on one thread broke off before frame " << frames_read + 1;
      output_as_expected = false;
      break;
    }
    if (expected.compare(MARKER.size(), std::string::npos, output) != 0) {
      size_t first = 0;
      while (first < FRAME_BYTES && output[first] == expected[MARKER.size() + first]) ++first;
      ADD_FAILURE() << "frame " << frames_read + 1 << " differs from the run on one thread, first at byte " << first;
      output_as_expected = false;
      break;
    }
    ++frames_read;
    // Not after the last frame: by then the program may have ended.
    if (frames_read >= SETTLED_AFTER && frames_read % SAMPLE_EVERY == 0 && frames_read < FRAMES) {
      samples.push_back(resident_kib(child.pid));
    }
  }
  std::string rest;
  const size_t extra = output_as_expected ? read_exactly(child.from_child, rest, 1) : 0;
  if (!output_as_expected) {
    // Hung or wrong: neither run is waited for, and their writers' pipes break.
    kill(child.pid, SIGKILL);
    kill(one_thread.pid, SIGKILL);
  }
  close(child.from_child);
  // Whatever the one-thread run still writes goes nowhere; its end is checked as the other's.
  close(one_thread.from_child);
  writer.join();
  one_thread_writer.join();
  int status = 0;
  waitpid(child.pid, &status, 0);
  int one_thread_status = 0;
  waitpid(one_thread.pid, &one_thread_status, 0);

  ASSERT_TRUE(output_as_expected) << "the output broke off or went wrong after " << frames_read << " frames (status "
                                  << status << ", on one thread " << one_thread_status << ")";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program failed (status " << status << ")";
  ASSERT_TRUE(WIFEXITED(one_thread_status) && WEXITSTATUS(one_thread_status) == 0)
      << "the program on one thread failed (status " << one_thread_status << ")";
  EXPECT_EQ(extra, 0u) << "output beyond the last frame";
  EXPECT_EQ(frames_read, FRAMES);
  EXPECT_GT(luma_changed, int64_t{FRAMES} * 10) << "the filter hardly changed anything";

  ASSERT_FALSE(samples.empty());
  std::ostringstream series;
  for (long kib : samples) series << " " << kib;
  const long baseline = samples.front();
  ASSERT_GT(baseline, 0) << "no resident size for process " << child.pid;
  EXPECT_LE(*std::max_element(samples.begin(), samples.end()), baseline + MARGIN_KIB)
      << "resident KiB grew after frame " << SETTLED_AFTER << "; samples every " << SAMPLE_EVERY
      << " frames:" << series.str();
  std::printf("resident KiB from frame %d, every %d frames:%s\n", SETTLED_AFTER, SAMPLE_EVERY, series.str().c_str());
}

}  // namespace
}  // namespace reliability
