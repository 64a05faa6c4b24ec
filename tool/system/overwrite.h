// An output file that exists already, treated as ffmpeg treats one: on a terminal the user is asked
// whether to replace it; elsewhere it is kept unless -y (--overwrite) says otherwise; -n keeps it
// always. Standard output, pipes, devices and folders are no file that a run could destroy, and are
// never asked about.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tool/system/byte_streams.h"

namespace tool {

enum class Overwrite {
  ask,     // the default: ask on a terminal, keep the file elsewhere
  always,  // -y, --overwrite
  never,   // -n, --no-overwrite
};

// Shows a question and returns the line typed in answer (without its line end), or nullopt where the
// input ended first.
using Question = std::function<std::optional<std::string>(const std::string& question)>;

// Decides how the run may open `output` (a file name, or "-" for standard output) before anything is
// read. ask is the terminal's question, null where there is no terminal to ask on. Throws UsageError
// when the file exists and may not be replaced (refused, declined, or -n).
OutputCreation decide_overwrite(const std::string& output, Overwrite overwrite, const Question& ask);

// What ends the run where `output` turns out to exist and cannot be asked about: at the decision
// without a terminal or with -n, or when a new file is found made meanwhile by another program (the
// run then keeps it, whatever the options said, as it was never asked about).
std::string existing_output_refusal(const std::string& output, Overwrite overwrite);

// The question on the terminal: standard error shows it and standard input takes the answer, where
// both are terminals; null otherwise.
Question terminal_question();

}  // namespace tool
