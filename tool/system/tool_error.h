// Failures of the command-line tool, each carrying the exit status the tool ends with and a message
// that names the problem on one line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tool {

enum ExitStatus : int {
  EXIT_OK = 0,
  EXIT_BAD_INPUT = 1,  // malformed, unsupported or truncated input
  EXIT_BAD_USAGE = 2,  // options or arguments that cannot work on this machine
  EXIT_IO_ERROR = 3,   // a file or pipe that cannot be opened, read or written; a plug-in that cannot load;
                       // a frame the heap left no room to filter
};

// A run ended by signal N exits with 128 + N, as a shell reports a program that N ended.
constexpr int SIGNAL_EXIT_BASE = 128;
// SIGPIPE's number on Linux, which Windows lacks; a reader that went away ends the run with it.
constexpr int BROKEN_PIPE_SIGNAL = 13;

class ToolError : public std::runtime_error {
 public:
  ToolError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

class InputError : public ToolError {
 public:
  explicit InputError(const std::string& message) : ToolError(EXIT_BAD_INPUT, message) {}
};

class UsageError : public ToolError {
 public:
  explicit UsageError(const std::string& message) : ToolError(EXIT_BAD_USAGE, message) {}
};

class IoError : public ToolError {
 public:
  explicit IoError(const std::string& message) : ToolError(EXIT_IO_ERROR, message) {}
};

// The reader of the output went away. Not a fault of the run: the program ends without a message,
// as a filter that SIGPIPE ended.
class BrokenPipe : public ToolError {
 public:
  BrokenPipe() : ToolError(SIGNAL_EXIT_BASE + BROKEN_PIPE_SIGNAL, "the reader of the output went away") {}
};

// A stop request (tool/system/interruption.h) ended the run at a frame boundary, after `frames` whole frames.
class Interrupted : public ToolError {
 public:
  Interrupted(int signal, int64_t frames)
      : ToolError(SIGNAL_EXIT_BASE + signal, "interrupted after " + std::to_string(frames) + " frames"),
        signal_(signal) {}
  int signal() const { return signal_; }

 private:
  int signal_;
};

}  // namespace tool
