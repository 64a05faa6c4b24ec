// An output file that exists already, as ffmpeg treats one: asked about on a terminal, refused
// elsewhere unless -y (--overwrite) says to replace it, never replaced with -n; standard output, pipes
// and devices are written without a question. The built program from the outside, its terminal a
// pseudo-terminal. Shares no header with the program's code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

using tool_test::Result;

const std::string OLD = "what was there before\n";

class Overwrite : public tool_test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    const Result made = shell(std::string(FFMPEG) +
                              " -nostdin -v error -f lavfi -i testsrc2=size=64x48:rate=25,noise=alls=24:allf=t "
                              "-frames:v 3 -pix_fmt yuv420p -f yuv4mpegpipe in.y4m");
    ASSERT_EQ(made.status, 0) << made.err;
    const Result plain = shell(std::string(VELTRANE_TOOL) + " --quiet in.y4m - < /dev/null");
    ASSERT_EQ(plain.status, 0) << plain.err;
    filtered_ = plain.out;
    ASSERT_GT(filtered_.size(), OLD.size());
  }

  // The program with `arguments`, standard input and error on a terminal, which answers its question
  // with `answer` once asked. Returns everything the terminal showed and the exit status.
  Result on_terminal(const std::vector<std::string>& arguments, const std::string& answer) const {
    std::vector<std::string> argv = {VELTRANE_TOOL};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_on_terminal(argv, answer, "");
  }

  // A shell command run on a terminal, whose redirections can take the program's standard streams
  // off it; `typed` is on the terminal's input from the start, before anything is asked.
  Result shell_on_terminal(const std::string& command, const std::string& typed) const {
    return run_on_terminal({"/bin/sh", "-c", command}, "", typed);
  }

  Result run_on_terminal(const std::vector<std::string>& arguments, const std::string& answer,
                         const std::string& typed) const {
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    Result result;
    if (child < 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return result;
    }
    if (!typed.empty() && write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
      ADD_FAILURE() << "cannot type";
    }
    bool answered = false;
    // Read until the program closes the terminal. The limit only keeps a program that never asks
    // from holding the test forever.
    while (true) {
      pollfd ready{terminal, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) {
        ADD_FAILURE() << "the program neither asks nor ends; it showed: " << result.err;
        kill(child, SIGKILL);
        break;
      }
      char bytes[256];
      const ssize_t got = read(terminal, bytes, sizeof bytes);
      if (got <= 0) break;  // EIO: every copy of the terminal's other end is closed
      result.err.append(bytes, static_cast<size_t>(got));
      if (!answered && result.err.find("[y/N] ") != std::string::npos) {
        answered = true;
        if (write(terminal, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
          ADD_FAILURE() << "cannot answer";
        }
      }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  std::string filtered_;  // what the program writes of in.y4m
};

const std::string QUESTION = "veltrane: overwrite 'out.y4m'? [y/N] ";

TEST_F(Overwrite, IsAskedAboutOnATerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string answer;  // typed once asked; a question not asked has none
    bool asked;
    int status;
    bool replaced;
    std::string message;  // the last line the program showed
  };
  const Case cases[] = {
      {"yes", {"in.y4m", "out.y4m"}, "y\n", true, 0, true, ""},
      {"yes_in_full", {"--quiet", "in.y4m", "out.y4m"}, "Yes\n", true, 0, true, ""},
      {"no", {"in.y4m", "out.y4m"}, "n\n", true, 2, false, "veltrane: 'out.y4m' not overwritten"},
      {"nothing_typed", {"in.y4m", "out.y4m"}, "\n", true, 2, false, "veltrane: 'out.y4m' not overwritten"},
      // Ctrl-D at the start of a line ends the terminal's input.
      {"end_of_input", {"in.y4m", "out.y4m"}, "\x04", true, 2, false, "veltrane: 'out.y4m' not overwritten"},
      {"y_option", {"-y", "--quiet", "in.y4m", "out.y4m"}, "", false, 0, true, ""},
      {"n_option",
       {"-n", "in.y4m", "out.y4m"},
       "",
       false,
       2,
       false,
       "veltrane: output 'out.y4m' exists: not overwritten (-n)"},
  };
  for (const Case& c : cases) {
    write_file("out.y4m", OLD);
    const Result run = on_terminal(c.arguments, c.answer);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find(QUESTION) != std::string::npos, c.asked) << c.name << ": " << run.err;
    EXPECT_EQ(read_file("out.y4m") == filtered_, c.replaced) << c.name;
    if (!c.replaced) {
      EXPECT_TRUE(read_file("out.y4m") == OLD) << c.name;
    }
    if (!c.message.empty()) {
      EXPECT_NE(run.err.find(c.message + "\r\n"), std::string::npos) << c.name << ": " << run.err;
    }
  }
}

TEST_F(Overwrite, IsRefusedWithoutATerminalUnlessAsked) {
  struct Case {
    const char* name;
    std::string options;
    bool exists;
    int status;
    bool written;  // out.y4m holds the filtered stream afterwards
    std::string err;
  };
  const Case cases[] = {
      {"exists", "", true, 2, false, "veltrane: output 'out.y4m' exists: add -y to overwrite it\n"},
      {"y", "-y", true, 0, true, ""},
      {"overwrite", "--overwrite", true, 0, true, ""},
      {"n", "-n", true, 2, false, "veltrane: output 'out.y4m' exists: not overwritten (-n)\n"},
      {"no_overwrite", "--no-overwrite", true, 2, false, "veltrane: output 'out.y4m' exists: not overwritten (-n)\n"},
      {"n_new_file", "-n", false, 0, true, ""},
      {"new_file", "", false, 0, true, ""},
      {"y_and_n", "-y -n", true, 2, false, "veltrane: -y and -n cannot be used together\n"},
  };
  for (const Case& c : cases) {
    if (c.exists) {
      write_file("out.y4m", OLD);
    } else {
      std::remove(path("out.y4m").c_str());
    }
    const Result run = shell(std::string(VELTRANE_TOOL) + " --quiet " + c.options + " in.y4m out.y4m < /dev/null");
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_TRUE(read_file("out.y4m") == (c.written ? filtered_ : OLD)) << c.name;
  }
}

// The question needs both ends of a terminal: standard error to show it, standard input to take the
// answer. With only one of them, the run refuses as where there is no terminal, and asks nothing:
// the video's first line on a pipe ("YUV4MPEG2 ...") must not answer yes, nor a question nobody sees
// wait for one.
TEST_F(Overwrite, IsNotAskedWithHalfATerminal) {
  const std::string tool = VELTRANE_TOOL;
  const std::string refusal = "veltrane: output 'out.y4m' exists: add -y to overwrite it";
  struct Case {
    const char* name;
    std::string command;
    std::string shown_in;  // the file that standard error went to; empty: the terminal
  };
  const Case cases[] = {
      {"video_on_a_pipe", "cat in.y4m | " + tool + " - out.y4m", ""},
      {"error_to_a_file", tool + " in.y4m out.y4m 2> err.txt", "err.txt"},
  };
  for (const Case& c : cases) {
    write_file("out.y4m", OLD);
    std::remove(path("err.txt").c_str());
    // A yes waits on the terminal, for a question wrongly put there to take.
    const Result run = shell_on_terminal(c.command, "y\n");
    const std::string err = c.shown_in.empty() ? run.err : read_file(c.shown_in);
    EXPECT_EQ(run.status, 2) << c.name << ": " << run.err;
    EXPECT_EQ(err.find("[y/N]"), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find(refusal), std::string::npos) << c.name << ": " << err;
    EXPECT_TRUE(read_file("out.y4m") == OLD) << c.name;
  }
}

// A link that leads nowhere is written through, making its target, only with -y (as ffmpeg's -y
// does); otherwise it is refused as a file that exists is.
TEST_F(Overwrite, WritesADanglingLinkOnlyWithY) {
  ASSERT_EQ(symlink("target.y4m", path("dangling.y4m").c_str()), 0);
  struct Case {
    const char* name;
    std::string options;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"y", "-y", 0, ""},
      {"none", "", 2, "veltrane: output 'dangling.y4m' exists: add -y to overwrite it\n"},
      {"n", "-n", 2, "veltrane: output 'dangling.y4m' exists: not overwritten (-n)\n"},
  };
  for (const Case& c : cases) {
    std::remove(path("target.y4m").c_str());
    const Result run = shell(std::string(VELTRANE_TOOL) + " --quiet " + c.options + " in.y4m dangling.y4m < /dev/null");
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    if (c.status == 0) {
      EXPECT_TRUE(read_file("target.y4m") == filtered_) << c.name;
    } else {
      EXPECT_NE(access(path("target.y4m").c_str(), F_OK), 0) << c.name << ": the target was made";
    }
  }
}

// A link to an existing file is that file; empty, it is still a file that would be lost.
TEST_F(Overwrite, CountsEveryWayToNameAFile) {
  write_file("kept.y4m", OLD);
  ASSERT_EQ(symlink("kept.y4m", path("link.y4m").c_str()), 0);
  Result run = shell(std::string(VELTRANE_TOOL) + " --quiet in.y4m link.y4m < /dev/null");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "veltrane: output 'link.y4m' exists: add -y to overwrite it\n");
  EXPECT_EQ(read_file("kept.y4m"), OLD);

  write_file("empty.y4m", "");
  run = shell(std::string(VELTRANE_TOOL) + " --quiet in.y4m empty.y4m < /dev/null");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(read_file("empty.y4m"), "");
}

// Standard output, a device and a pipe are written without a question, with -n too.
TEST_F(Overwrite, NeverAsksAboutStreamsAndDevices) {
  for (const std::string options : {"", "-n"}) {
    write_file("out.y4m", OLD);
    Result run = shell(std::string(VELTRANE_TOOL) + " --quiet " + options + " in.y4m - > out.y4m < /dev/null");
    EXPECT_EQ(run.status, 0) << options << ": " << run.err;
    EXPECT_TRUE(read_file("out.y4m") == filtered_) << options;

    run = shell(std::string(VELTRANE_TOOL) + " --quiet " + options + " in.y4m /dev/null < /dev/null");
    EXPECT_EQ(run.status, 0) << options << ": " << run.err;

    std::remove(path("fifo").c_str());
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    run = shell("cat fifo > from-fifo.y4m & " + std::string(VELTRANE_TOOL) + " --quiet " + options +
                " in.y4m fifo < /dev/null; status=$?\n"
                // A run that never opened the pipe leaves the reader waiting for a writer: let one come
                // and go, where the reader is still there to take it.
                "dd if=/dev/null of=fifo oflag=nonblock 2> /dev/null; wait; exit $status");
    EXPECT_EQ(run.status, 0) << options << ": " << run.err;
    EXPECT_TRUE(read_file("from-fifo.y4m") == filtered_) << options;
  }
  // Even on a terminal.
  write_file("out.y4m", OLD);
  const Result run = on_terminal({"--quiet", "in.y4m", "/dev/null"}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("[y/N]"), std::string::npos) << run.err;
}

}  // namespace
