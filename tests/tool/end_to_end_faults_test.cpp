// The built program under faults rather than bad bytes, as a user meets them: output named so that it
// is the input, too little memory, signals, a full file system, a reader that goes away, closed
// standard streams and file names with control characters in them. Written from the command line's
// outside facts only (YUV4MPEG2 and the program's exit status and messages): the program's own
// full run gives the reference, and whatever a faulty run leaves must be a whole-frame prefix of it.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "shell_fixture.h"

namespace {

using tool_test::Result;

// A clip of width x height 4:2:0 frames: luma noise over the video range, so that the filter finds
// dots, and flat chroma.
struct Clip {
  std::string header;
  size_t frame_bytes = 0;  // one frame in the stream: marker line and planes
  std::vector<std::string> frames;

  std::string bytes(size_t count) const {
    std::string all = header;
    for (size_t i = 0; i < count; ++i) all += frames[i];
    return all;
  }
  std::string bytes() const { return bytes(frames.size()); }
};

Clip noise_clip(int width, int height, int frames) {
  Clip clip;
  clip.header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 Ip A1:1 C420jpeg\n";
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = 2 * static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
  uint32_t state = 12345;
  for (int f = 0; f < frames; ++f) {
    std::string frame = "FRAME\n";
    for (size_t i = 0; i < luma; ++i) {
      state = state * 1664525u + 1013904223u;
      frame += static_cast<char>(16 + (state >> 24) % 220);
    }
    frame += std::string(chroma, '\x80');
    clip.frame_bytes = frame.size();
    clip.frames.push_back(frame);
  }
  return clip;
}

// The number of whole frames `output` holds when it is the reference stream cut at a frame boundary
// (after the header), -1 when it is anything else.
int whole_frames(const std::string& output, const std::string& reference, const Clip& clip) {
  if (output.size() < clip.header.size()) return -1;
  const size_t frames = (output.size() - clip.header.size()) / clip.frame_bytes;
  if (output.size() != clip.header.size() + frames * clip.frame_bytes) return -1;
  if (reference.compare(0, output.size(), output) != 0) return -1;
  return static_cast<int>(frames);
}

// Bash functions for the scripts that catch the program in the act: wait_for CONDITION polls for up
// to ten seconds; in_syscall PID N tells whether a thread of PID waits in system call N ($read and $write name
// the program's); has_bytes FILE N tells whether FILE holds at least N bytes.
constexpr const char* HELPERS = R"sh(
wait_for() { for _ in $(seq 1000); do eval "$1" && return 0; sleep 0.01; done; echo "timed out: $1" >&2; exit 99; }
in_syscall() {
  for t in /proc/$1/task/*/syscall; do [ "$(cut -d' ' -f1 "$t" 2>/dev/null)" = "$2" ] && return 0; done
  return 1
}
has_bytes() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ]; }
)sh";

using Variables = std::vector<std::pair<std::string, std::string>>;

// A script with the helpers and bash variables: $tool, $read, $write and the given ones. Job control
// (-m) keeps SIGINT for a job in the background, which a script's background job would ignore.
std::string script(const Variables& variables, const std::string& body, bool job_control = true) {
  std::string text = job_control ? "set -m\n" : "";
  text += HELPERS;
  text +=
      std::string("tool='") + VELTRANE_TOOL + "' read=" + VELTRANE_READ_SYSCALL + " write=" + VELTRANE_WRITE_SYSCALL;
  for (const auto& [name, value] : variables) text += " " + name + "='" + value + "'";
  return text + "\n" + body;
}

class Faults : public tool_test::ShellFixture {
 protected:
  // The plug-in's own output: these are the run's faults, which the cap does not change.
  static std::string tool() { return std::string(VELTRANE_TOOL) + " --plugin-output"; }

  // The program's output for the whole clip, undisturbed.
  std::string reference(const Clip& clip) {
    write_file("reference-in.y4m", clip.bytes());
    const Result run = shell(tool() + " --quiet reference-in.y4m reference-out.y4m");
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file("reference-out.y4m");
  }
};

// ---- The input is never overwritten.

struct SameFileCase {
  const char* name;
  const char* setup;    // bash lines run first
  const char* command;  // after the program's name
  const char* file;     // the input, which must come out unchanged
};
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class SameFile : public Faults, public ::testing::WithParamInterface<SameFileCase> {};

// Whatever names or redirections bring the input and the output together, the run is refused
// before anything is written.
TEST_P(SameFile, IsRefusedAndTheInputKept) {
  const SameFileCase& c = GetParam();
  const Clip clip = noise_clip(32, 16, 3);
  write_file("a.y4m", clip.bytes());
  write_file("r.raw", std::string(2 * 32 * 16 * 6, 'r'));
  const std::string original = read_file(c.file);
  const Result run = shell(std::string(c.setup) + "\n" + tool() + " " + c.command);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "veltrane: input and output are the same file\n");
  EXPECT_TRUE(read_file(c.file) == original) << c.file << " changed";
}

INSTANTIATE_TEST_SUITE_P(Spellings, SameFile,
                         ::testing::Values(SameFileCase{"same_name", "", "a.y4m a.y4m", "a.y4m"},
                                           SameFileCase{"other_spelling", "mkdir sub", "a.y4m sub/../a.y4m", "a.y4m"},
                                           SameFileCase{"hard_link", "ln a.y4m b.y4m", "a.y4m b.y4m", "a.y4m"},
                                           SameFileCase{"symbolic_link", "ln -s a.y4m b.y4m", "b.y4m a.y4m", "a.y4m"},
                                           SameFileCase{"standard_input", "", "- a.y4m < a.y4m", "a.y4m"},
                                           SameFileCase{"standard_output_appending", "", "a.y4m - >> a.y4m", "a.y4m"},
                                           SameFileCase{"both_standard_streams", "", "- - < a.y4m 1<> a.y4m", "a.y4m"},
                                           SameFileCase{"raw_appending", "", "--raw 32x16 r.raw - >> r.raw", "r.raw"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One device, pipe or terminal on both sides is no conflict.
TEST_F(Faults, SharedDevicesAreNoConflict) {
  write_file("a.y4m", noise_clip(32, 16, 2).bytes());
  const Result devices = shell(tool() + " - - < /dev/null > /dev/null");
  EXPECT_EQ(devices.status, 1);
  EXPECT_EQ(devices.err, "veltrane: input is empty: no YUV4MPEG2 stream header\n");
  const Result copy = shell("cp a.y4m b.y4m && " + tool() + " a.y4m - > /dev/null && " + tool() + " -y a.y4m b.y4m");
  EXPECT_EQ(copy.status, 0) << copy.err;
}

// ---- The exit status is never 0 when a frame went out unfiltered.

// Under every address-space limit from far too little to enough, a run either filters the whole clip
// exactly as without a limit or fails; where the heap refuses a frame's neighbour copies, the run
// says so and stops after the frames before it. (The sanitizers' shadow memory needs a vast address
// space, so the sanitizer build skips this.)
TEST_F(Faults, NeverPassesAnUnfilteredFrameAsDone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves the address sanitizer no room";
#endif
  // 720x480, so that a neighbour copy (2 MB) spans several steps of the limit.
  const Clip clip = noise_clip(720, 480, 3);
  const std::string expected = reference(clip);
  write_file("in.y4m", clip.bytes());
  const std::string unfiltered = "veltrane: out of memory: frame ";
  int refused_frames = 0;
  bool done = false;
  // One thread: the plug-in itself filters frame by frame and copies each frame's neighbours.
  for (int kib = 4096; kib <= 262144 && !done; kib += 256) {
    const Result run = shell("rm -f out.y4m; ulimit -v " + std::to_string(kib) + "; exec " + tool() +
                             " --threads 1 --quiet in.y4m out.y4m");
    const std::string out = read_file("out.y4m");
    const std::string at = " at a limit of " + std::to_string(kib) + " KiB: " + run.err;
    if (run.status == 0) {
      ASSERT_TRUE(out == expected) << "exit status 0 with other output (" << out.size() << " bytes)" << at;
      done = true;
    } else if (run.err.rfind(unfiltered, 0) == 0) {
      ++refused_frames;
      EXPECT_EQ(run.status, 3) << at;
      const int frame = std::stoi(run.err.substr(unfiltered.size()));
      EXPECT_EQ(run.err, unfiltered + std::to_string(frame) + " could not be filtered\n") << at;
      EXPECT_EQ(whole_frames(out, expected, clip), frame - 1) << at;
    } else if (!out.empty()) {
      EXPECT_GE(whole_frames(out, expected, clip), 0) << at;
    }
  }
  EXPECT_TRUE(done);
  EXPECT_GT(refused_frames, 0) << "no limit let the program start but kept a frame from being filtered";
}

// Several threads: everything the run needs is taken before the first frame, so a limit either
// stops it before any frame, with status 3 and a message that says whether the memory or the threads
// ran out, or lets the whole clip through exactly as without a limit. Never an abort, never a hang.
TEST_F(Faults, ThreadsThatCannotStartEndTheRunBeforeAnyFrame) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves the address sanitizer no room";
#endif
  const Clip clip = noise_clip(720, 480, 3);
  const std::string expected = reference(clip);
  write_file("in.y4m", clip.bytes());
  const std::string no_memory = "veltrane: out of memory: ";
  const std::string no_threads = "veltrane: cannot start the filter's ";
  // Below some limit the system cannot even load the program and the libraries it links (a run of
  // no frames, which the program never sees): the limits start where it is loaded.
  int loadable = 8192;
  while (loadable <= 1048576 &&
         shell("ulimit -v " + std::to_string(loadable) + "; exec " + tool() + " --version").status == 127) {
    loadable += loadable / 8;
  }
  for (const char* threads : {"4", "15"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    bool done = false;
    int out_of_memory = 0;
    int threads_refused = 0;
    for (int kib = loadable; kib <= 1048576 && !done; kib += kib / 8) {
      const Result run = shell("rm -f out.y4m; ulimit -v " + std::to_string(kib) + "; exec " + tool() +
                               " --plugin-output --threads " + threads + " --quiet in.y4m out.y4m");
      const std::string at = " at a limit of " + std::to_string(kib) + " KiB: " + run.err;
      if (run.status == 0) {
        ASSERT_TRUE(read_file("out.y4m") == expected) << "exit status 0 with other output" << at;
        done = true;
        continue;
      }
      EXPECT_EQ(run.status, 3) << at;
      out_of_memory += run.err.rfind(no_memory, 0) == 0;
      threads_refused += run.err.rfind(no_threads, 0) == 0;
      EXPECT_TRUE(run.err.rfind(no_memory, 0) == 0 || run.err.rfind(no_threads, 0) == 0) << at;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line" << at;
      EXPECT_LE(read_file("out.y4m").size(), clip.header.size()) << "no frame before the failure" << at;
    }
    EXPECT_TRUE(done);
    EXPECT_GT(out_of_memory, 0) << "no limit left the heap short";
    EXPECT_GT(threads_refused, 0) << "no limit left the threads without room for their stacks";
  }
}

// The system's limit on a user's threads (ulimit -u) from one thread more than the program has to
// enough for the threaded run: each one that refuses a thread stops the run before any frame, and
// the message names the cause, not a lack of memory. The limit binds no root, so as root the program
// runs as a user that has no other process (no account needed), who then holds exactly its threads.
TEST_F(Faults, TheThreadLimitIsNamedAsSuch) {
  const Clip clip = noise_clip(176, 120, 3);
  const std::string expected = reference(clip);
  write_file("in.y4m", clip.bytes());
  int refused = 0;
#if defined(__SANITIZE_ADDRESS__)
  // LeakSanitizer checks the program at its end from a thread of its own, which the limit refuses.
  const std::string sanitizer = "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n";
#else
  const std::string sanitizer;
#endif
  // Four filtering threads, a reader and a writer: six in all.
  for (int limit = 1; limit <= 6; ++limit) {
    const Result run = shell(script({{"limit", std::to_string(limit)}}, sanitizer + R"sh(
chmod 777 . && rm -f out.y4m
command='ulimit -u "$1" && exec "$0" --plugin-output --threads 4 --quiet in.y4m out.y4m'
if [ "$(id -u)" != 0 ]; then exec bash -c "$command" "$tool" "$limit"; fi
setpriv --reuid=47113 --regid=47113 --clear-groups true 2> /dev/null || exit 77
setpriv --reuid=47113 --regid=47113 --clear-groups bash -c "$command" "$tool" "$limit"
status=$?
[ $status = 126 ] && exit 77  # the program cannot be run by that user here
exit $status
)sh",
                                    false));
    if (run.status == 77) GTEST_SKIP() << "no way to run the program as a user the limit binds";
    const std::string at = " under a limit of " + std::to_string(limit) + " threads: " + run.err;
    if (run.status == 0) {
      EXPECT_TRUE(read_file("out.y4m") == expected) << "exit status 0 with other output" << at;
    } else {
      ++refused;
      EXPECT_EQ(run.status, 3) << at;
      // One line that says threads could not start and gives the system's reason.
      EXPECT_EQ(run.err.rfind("veltrane: cannot start the filter's ", 0), 0u) << at;
      EXPECT_NE(run.err.find("threads"), std::string::npos) << at;
      EXPECT_NE(run.err.find("Resource temporarily unavailable"), std::string::npos) << at;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << at;
      EXPECT_LE(read_file("out.y4m").size(), clip.header.size()) << "no frame before the failure" << at;
    }
  }
  EXPECT_GE(refused, 5) << "the limit did not bind";
}

// ---- Output is always whole frames.

// Each stop request with the plug-in filtering frame by frame (one thread) and with the threaded run.
struct SignalCase {
  const char* name;
  int signal;
  const char* threads;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name << " with " << c.threads << " threads"; }

class Signals : public Faults, public ::testing::WithParamInterface<SignalCase> {
 protected:
  static std::string interrupted(int frames) {
    return "veltrane: interrupted after " + std::to_string(frames) + " frames\n";
  }
};

// Waiting for the next frame from a pipe: the signal ends the wait, the frames written stay whole,
// and the program says how many there are.
TEST_P(Signals, StopWhileWaitingForInput) {
  const SignalCase& c = GetParam();
  const Clip clip = noise_clip(176, 120, 4);
  const std::string expected = reference(clip);
  write_file("part.y4m", clip.bytes(3));
  // After three frames the first two can be filtered; the third waits for its successor.
  const size_t two_frames = clip.header.size() + 2 * clip.frame_bytes;
  const Result run =
      shell(script({{"signal", c.name}, {"threads", c.threads}, {"two_frames", std::to_string(two_frames)}}, R"sh(
mkfifo in.fifo
"$tool" --plugin-output --threads $threads in.fifo out.y4m 2> err.txt & pid=$!
exec 3> in.fifo
cat part.y4m >&3
wait_for "has_bytes out.y4m $two_frames && in_syscall $pid $read"
kill -$signal $pid
wait $pid
)sh"));
  EXPECT_EQ(run.status, 128 + c.signal) << run.err;
  EXPECT_EQ(read_file("err.txt"), interrupted(2));
  EXPECT_EQ(whole_frames(read_file("out.y4m"), expected, clip), 2);
}

// Blocked writing a frame into a pipe that nobody reads yet: the frame is finished once the reader
// drains the pipe, and the run stops after it.
TEST_P(Signals, FinishTheFrameBeingWritten) {
  const SignalCase& c = GetParam();
  const Clip clip = noise_clip(720, 480, 4);  // a frame is many times a pipe's buffer
  const std::string expected = reference(clip);
  write_file("in.y4m", clip.bytes());
  const Result run = shell(script({{"signal", c.name}, {"threads", c.threads}}, R"sh(
mkfifo out.fifo
"$tool" --plugin-output --threads $threads in.y4m out.fifo 2> err.txt & pid=$!
exec 4< out.fifo
wait_for "in_syscall $pid $write"
kill -$signal $pid
cat <&4 > out.y4m
wait $pid
)sh"));
  EXPECT_EQ(run.status, 128 + c.signal) << run.err;
  const int frames = whole_frames(read_file("out.y4m"), expected, clip);
  EXPECT_GE(frames, 1);
  EXPECT_EQ(read_file("err.txt"), interrupted(frames));
}

// Busy filtering a stream that never ends (no wait to cut short): the run stops at the next frame
// boundary.
TEST_P(Signals, StopBetweenFramesOfAnEndlessStream) {
  const SignalCase& c = GetParam();
  const Clip clip = noise_clip(176, 120, 2);
  write_file("header.txt", clip.header);
  write_file("frames.bin", clip.bytes(2).substr(clip.header.size()));
  const size_t three_frames = clip.header.size() + 3 * clip.frame_bytes;
  const Result run =
      shell(script({{"signal", c.name}, {"threads", c.threads}, {"three_frames", std::to_string(three_frames)}}, R"sh(
{ cat header.txt; while cat frames.bin; do :; done; } 2> /dev/null | "$tool" --plugin-output --threads $threads - out.y4m 2> err.txt & pid=$!
wait_for "has_bytes out.y4m $three_frames"
kill -$signal $pid
wait $pid
)sh"));
  EXPECT_EQ(run.status, 128 + c.signal) << run.err;
  const std::string out = read_file("out.y4m");
  ASSERT_GE(out.size(), three_frames);
  const size_t frames = (out.size() - clip.header.size()) / clip.frame_bytes;
  EXPECT_EQ(out.size(), clip.header.size() + frames * clip.frame_bytes) << "the output ends inside a frame";
  for (size_t f = 0; f < frames; ++f) {
    EXPECT_EQ(out.compare(clip.header.size() + f * clip.frame_bytes, 6, "FRAME\n"), 0) << "frame " << f + 1;
  }
  EXPECT_EQ(read_file("err.txt"), interrupted(static_cast<int>(frames)));
}

INSTANTIATE_TEST_SUITE_P(StopRequests, Signals,
                         ::testing::Values(SignalCase{"INT", SIGINT, "1"}, SignalCase{"TERM", SIGTERM, "1"},
                                           SignalCase{"HUP", SIGHUP, "1"}, SignalCase{"INT", SIGINT, "4"},
                                           SignalCase{"TERM", SIGTERM, "4"}, SignalCase{"HUP", SIGHUP, "4"}),
                         [](const auto& info) {
                           return std::string(info.param.name) + "_" + info.param.threads + "_threads";
                         });

struct SecondSignalCase {
  const char* first;
  const char* second;
  int second_signal;
  const char* threads;
};
void PrintTo(const SecondSignalCase& c, std::ostream* os) {
  *os << c.first << " then " << c.second << " with " << c.threads << " threads";
}

class SecondSignals : public Faults, public ::testing::WithParamInterface<SecondSignalCase> {};

// A second stop request, of whatever kind, ends the program at once, as if the first had not been
// caught: here while it waits to finish a frame into a pipe that nobody drains. The second signal
// goes once the first has been taken, which shows in /proc as that signal no longer being caught.
TEST_P(SecondSignals, EndTheProgramAtOnce) {
  const SecondSignalCase& c = GetParam();
  const Clip clip = noise_clip(720, 480, 4);
  write_file("in.y4m", clip.bytes());
  const Result run = shell(script({{"first", c.first}, {"second", c.second}, {"threads", c.threads}}, R"sh(
catches() {
  local mask=$(awk '/^SigCgt:/ { print $2 }' /proc/$1/status 2> /dev/null)
  [ -n "$mask" ] && (( (16#$mask >> ($(kill -l $2) - 1)) & 1 ))
}
mkfifo out.fifo
"$tool" --plugin-output --threads $threads in.y4m out.fifo 2> err.txt & pid=$!
exec 4< out.fifo
wait_for "in_syscall $pid $write"
kill -$first $pid
wait_for "! catches $pid $first"
kill -$second $pid
wait_for "! kill -0 $pid 2> /dev/null"
wait $pid
)sh"));
  EXPECT_EQ(run.status, 128 + c.second_signal) << run.err;
  EXPECT_EQ(read_file("err.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(
    StopRequests, SecondSignals,
    ::testing::Values(SecondSignalCase{"INT", "TERM", SIGTERM, "1"}, SecondSignalCase{"TERM", "HUP", SIGHUP, "1"},
                      SecondSignalCase{"HUP", "INT", SIGINT, "1"}, SecondSignalCase{"INT", "INT", SIGINT, "1"},
                      SecondSignalCase{"INT", "TERM", SIGTERM, "4"}, SecondSignalCase{"TERM", "HUP", SIGHUP, "4"},
                      SecondSignalCase{"HUP", "INT", SIGINT, "4"}),
    [](const auto& info) {
      return std::string(info.param.first) + "_then_" + info.param.second + "_" + info.param.threads + "_threads";
    });

// nohup's promise holds: a signal ignored from the start is not caught.
TEST_F(Faults, AnIgnoredSignalStaysIgnored) {
  const Clip clip = noise_clip(176, 120, 3);
  const std::string expected = reference(clip);
  write_file("part.y4m", clip.bytes(2));
  write_file("last.y4m", clip.frames[2]);
  const size_t one_frame = clip.header.size() + clip.frame_bytes;
  const Result run = shell(script({{"one_frame", std::to_string(one_frame)}}, R"sh(
mkfifo in.fifo
(trap '' HUP; exec "$tool" --plugin-output in.fifo out.y4m) & pid=$!
exec 3> in.fifo
cat part.y4m >&3
wait_for "has_bytes out.y4m $one_frame"
kill -HUP $pid
cat last.y4m >&3
exec 3>&-
wait $pid
)sh",
                                  false));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(whole_frames(read_file("out.y4m"), expected, clip), 3);
}

struct WriteFailure {
  const char* name;
  const char* before;    // what the output file holds before the run
  const char* redirect;  // the output argument and redirection
  const char* message;
};
void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class WriteFailures : public Faults, public ::testing::WithParamInterface<WriteFailure> {};

// A file that reaches the size limit (a full disk shows the same way) is cut back to the last whole
// frame before the program reports the failure; what it held before is kept when appending.
TEST_P(WriteFailures, CutTheFileBackToWholeFrames) {
  const WriteFailure& c = GetParam();
  const Clip clip = noise_clip(720, 480, 4);
  const std::string expected = reference(clip);
  write_file("in.y4m", clip.bytes());
  write_file("out.y4m", c.before);
  // 1200 KiB: room for the header and two frames of 518,406 bytes, not for a third.
  const Result run = shell("ulimit -f 1200\n" + tool() + " in.y4m " + c.redirect);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, std::string("veltrane: ") + c.message + "\n");
  const std::string out = read_file("out.y4m");
  ASSERT_EQ(out.compare(0, std::string(c.before).size(), c.before), 0) << "what the file held before is lost";
  EXPECT_EQ(whole_frames(out.substr(std::string(c.before).size()), expected, clip), 2);
}

INSTANTIATE_TEST_SUITE_P(Outputs, WriteFailures,
                         ::testing::Values(WriteFailure{"named", "", "-y out.y4m",
                                                        "cannot write to 'out.y4m': File too large"},
                                           WriteFailure{"standard_output", "", "- > out.y4m",
                                                        "cannot write to standard output: File too large"},
                                           WriteFailure{"appending", "earlier\n", "- >> out.y4m",
                                                        "cannot write to standard output: File too large"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Standard streams.

// A reader that goes away is no error of the program's: it ends quietly with SIGPIPE's status, as
// other filters do.
TEST_F(Faults, AReaderThatGoesAwayEndsTheRunQuietly) {
  write_file("in.y4m", noise_clip(176, 120, 50).bytes());
  const Result run = shell(tool() + " in.y4m - 2> err.txt | head -c 1000 > /dev/null; exit ${PIPESTATUS[0]}");
  EXPECT_EQ(run.status, 128 + SIGPIPE);
  EXPECT_EQ(read_file("err.txt"), "");
}

// The reader of the output goes away while the input stalls, with the next frame half sent: the run
// still ends at once, quietly, however many threads it has, and does not wait for more input.
TEST_F(Faults, AReaderThatGoesAwayEndsTheRunWhileTheInputStalls) {
  const Clip clip = noise_clip(720, 480, 3);
  write_file("part.y4m", clip.bytes().substr(0, clip.header.size() + 2 * clip.frame_bytes + clip.frame_bytes / 2));
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    const Result run = shell(script({{"threads", threads}}, R"sh(
rm -f in.fifo out.fifo; mkfifo in.fifo out.fifo
"$tool" --plugin-output --threads $threads in.fifo out.fifo 2> err.txt & pid=$!
head -c 1000 < out.fifo > /dev/null &
exec 3> in.fifo
cat part.y4m >&3
wait_for "! kill -0 $pid 2> /dev/null"
wait $pid
)sh"));
    EXPECT_EQ(run.status, 128 + SIGPIPE) << run.err;
    EXPECT_EQ(read_file("err.txt"), "");
  }
}

struct TextCase {
  const char* name;
  const char* command;
  int status;
  const char* message;  // on standard error
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextOutput : public Faults, public ::testing::WithParamInterface<TextCase> {};

// The commands that print text check that it got out. A pipe whose reader has gone comes from a
// named pipe opened by a reader that closes it at once.
TEST_P(TextOutput, ReportsAFailedWrite) {
  const TextCase& c = GetParam();
  const Result run =
      shell("mkfifo gone.fifo\n(exec 4< gone.fifo) & exec 3> gone.fifo\nwait\n" + tool() + " " + c.command);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TextOutput,
    ::testing::Values(TextCase{"version_full", "--version > /dev/full", 3,
                               "veltrane: cannot write to standard output: No space left on device\n"},
                      TextCase{"help_full", "--help > /dev/full", 3,
                               "veltrane: cannot write to standard output: No space left on device\n"},
                      TextCase{"info_closed", "--info >&-", 3,
                               "veltrane: cannot write to standard output: Bad file descriptor\n"},
                      TextCase{"help_reader_gone", "--help >&3", 128 + SIGPIPE, ""},
                      TextCase{"version_reader_gone", "--version >&3", 128 + SIGPIPE, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The --stats line is output the user asked for: when standard error cannot take it, the run is no
// success, though the video is whole; a reader of standard error that went away ends it quietly.
TEST_F(Faults, ALostStatsLineFailsTheRun) {
  const Clip clip = noise_clip(32, 16, 3);
  const std::string expected = reference(clip);
  write_file("in.y4m", clip.bytes());
  struct Case {
    const char* redirect;
    int status;
  };
  for (const Case& c : {Case{"2> /dev/full", 3}, Case{"2>&-", 3}, Case{"2>&3", 128 + SIGPIPE}}) {
    SCOPED_TRACE(c.redirect);
    const Result run =
        shell("rm -f out.y4m\nmkfifo gone.fifo\n(exec 4< gone.fifo) & exec 3> gone.fifo\nwait\nrm gone.fifo\n" +
              tool() + " --stats in.y4m out.y4m " + c.redirect);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(read_file("out.y4m") == expected);
  }
}

// A standard stream the program starts without stays out of use: a file it opens never takes its
// place, so video never goes into the input and messages never into the output.
TEST_F(Faults, ClosedStandardStreamsStayClosed) {
  const Clip clip = noise_clip(32, 16, 3);
  const std::string expected = reference(clip);
  write_file("in.y4m", clip.bytes());
  const Result no_output = shell(tool() + " in.y4m >&-");
  EXPECT_EQ(no_output.status, 3);
  EXPECT_EQ(no_output.err, "veltrane: cannot write to standard output: Bad file descriptor\n");
  EXPECT_TRUE(read_file("in.y4m") == clip.bytes());

  write_file("cut.y4m", clip.bytes() + "FRAME\n" + std::string(10, 'x'));
  const Result no_error = shell(tool() + " - out.y4m < cut.y4m 2>&-");
  EXPECT_EQ(no_error.status, 1);
  EXPECT_EQ(whole_frames(read_file("out.y4m"), expected, clip), 3);
}

// ---- Messages.

struct NameCase {
  const char* name;
  std::string argument;
  std::string shown;  // in the message
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class Names : public Faults, public ::testing::WithParamInterface<NameCase> {};

// A name reaches the terminal as one line with its control characters escaped; UTF-8 text stays.
TEST_P(Names, AreEscapedInMessages) {
  const NameCase& c = GetParam();
  write_file("arg", c.argument);
  const Result run = shell(tool() + " \"$(cat arg)\"");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "veltrane: cannot open input '" + c.shown + "': No such file or directory\n");
}

INSTANTIATE_TEST_SUITE_P(Names, Names,
                         ::testing::Values(NameCase{"line_end", "no\nsuch", "no\\x0asuch"},
                                           NameCase{"escape_sequence", "\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
                                           NameCase{"c1_control",
                                                    "\xc2\x9b"
                                                    "2J",
                                                    "\\xc2\\x9b2J"},
                                           NameCase{"not_utf8", "\xff\xfe.y4m", "\\xff\\xfe.y4m"},
                                           NameCase{"utf8", "\xe3\x83\x93\xe3\x83\x87\xe3\x82\xaa.y4m",
                                                    "\xe3\x83\x93\xe3\x83\x87\xe3\x82\xaa.y4m"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faults, ArgumentsAreEscapedInMessages) {
  const Result threshold = shell(tool() + " --th2d $'5\\n0'");
  EXPECT_EQ(threshold.status, 2);
  EXPECT_EQ(threshold.err, "veltrane: --th2d takes a whole number from 0 to 100, not '5\\x0a0'\n");
  const Result option = shell(tool() + " $'--\\e[1m'");
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(option.err, "veltrane: unknown option --\\x1b[1m (see veltrane --help)\n");
}

}  // namespace
