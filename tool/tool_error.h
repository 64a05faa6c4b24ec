// Failures of the command-line tool, each carrying the exit status the tool ends with and a message
// that names the problem on one line.
#pragma once

#include <stdexcept>
#include <string>

namespace tool {

enum ExitStatus : int {
  EXIT_OK = 0,
  EXIT_BAD_INPUT = 1,  // malformed, unsupported or truncated input
  EXIT_BAD_USAGE = 2,  // options or arguments that cannot work on this machine
  EXIT_IO_ERROR = 3,   // a file or pipe that cannot be opened, read or written; a plug-in that cannot load
};

class ToolError : public std::runtime_error {
 public:
  ToolError(ExitStatus status, const std::string& message) : std::runtime_error(message), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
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

}  // namespace tool
