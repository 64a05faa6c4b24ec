// A long stream through the veltrane program itself: 20,000 small frames written into its standard
// input as they are made and read back from its standard output, while the program's resident memory
// is sampled. However long the stream, the host holds three frames and the tool two, so the resident
// size must stay where it was once the run had settled. The output is checked as it arrives: same
// size, chroma unchanged, and luma filtered.
#include <gtest/gtest.h>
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

// Reads exactly n bytes; fewer only at the end of the stream.
size_t read_exactly(int fd, std::string& bytes, size_t n) {
  bytes.resize(n);
  size_t done = 0;
  while (done < n) {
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

Child start_tool() {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return {};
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
    execl(VELTRANE_TOOL, VELTRANE_TOOL, "--quiet", "--plugin-output", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  return {pid, in_pipe[1], out_pipe[0]};
}

TEST(LongRun, TwentyThousandFramesInConstantMemory) {
  signal(SIGPIPE, SIG_IGN);  // a program that dies early shows in its exit status, not as our death
  const Child child = start_tool();
  ASSERT_GT(child.pid, 0) << "cannot start " << VELTRANE_TOOL;

  std::thread writer([&] {
    bool ok = write_all(child.to_child, HEADER);
    for (int n = 0; ok && n < FRAMES; ++n) ok = write_all(child.to_child, MARKER + make_frame(n));
    close(child.to_child);
  });

  std::string header;
  std::string chunk;
  int frames_read = 0;
  int64_t luma_changed = 0;
  bool output_as_expected = read_exactly(child.from_child, header, HEADER.size()) == HEADER.size() && header == HEADER;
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
    ++frames_read;
    // Not after the last frame: by then the program may have ended.
    if (frames_read >= SETTLED_AFTER && frames_read % SAMPLE_EVERY == 0 && frames_read < FRAMES) {
      samples.push_back(resident_kib(child.pid));
    }
  }
  std::string rest;
  const size_t extra = read_exactly(child.from_child, rest, 1);
  close(child.from_child);
  writer.join();
  int status = 0;
  waitpid(child.pid, &status, 0);

  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program failed (status " << status << ")";
  ASSERT_TRUE(output_as_expected) << "the output broke off or went wrong after " << frames_read << " frames";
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
