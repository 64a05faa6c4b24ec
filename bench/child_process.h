// Runs another program to completion and measures it: the ffmpeg comparison, and the instruction
// counts under callgrind.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
  bool started = false;
  int exit_status = -1;    // the program's exit status; -1 when it did not exit normally
  double cpu_seconds = 0;  // user plus system time of the program
  double seconds = 0;      // wall time
};

// Runs argv[0] (looked up in PATH when it has no slash) with its standard input from /dev/null and its
// standard output and error to `output_path` (/dev/null when empty).
ChildRun run_child(const std::vector<std::string>& argv, const std::string& output_path = "");

// As run_child, with the program's standard input a pipe that `feed` writes into while the program
// runs; the pipe is closed when feed returns. A write after the program has gone fails with EPIPE
// (the caller ignores SIGPIPE).
ChildRun run_child_fed(const std::vector<std::string>& argv, const std::function<void(int fd, int pid)>& feed,
                       const std::string& output_path = "");

// The first line of the program's standard output, trimmed; empty when it cannot run.
std::string first_output_line(const std::vector<std::string>& argv);

// True when the program can be started (found in PATH, or an existing file).
bool program_exists(const std::string& program);

}  // namespace bench
