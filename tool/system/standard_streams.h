// The three standard streams as the program finds them: closed ones, terminals, and the text that
// --help, --version, --info and --demo print on standard output.
#pragma once

#include <string>

namespace tool {

// Linux: a standard stream the program was started without is opened on /dev/null the wrong way
// round (standard input for writing, output and error for reading), so that using it fails as it
// would have, and so that no file the program opens takes its number: video written to "standard
// output" could otherwise land in the input file, and messages in the output file. Call first.
void hold_closed_standard_streams();

// Whether a standard stream is a terminal: on Windows a console (where the runtime's _isatty would
// also take NUL and every other character device for one).
bool stdin_is_terminal();
bool stdout_is_terminal();
bool stderr_is_terminal();

// Writes text to standard output and makes sure it got there. Throws BrokenPipe when the reader
// went away, IoError otherwise.
void print(const std::string& text);
// Closes standard output once the text is printed, so that a failure that shows only then is
// reported too. Throws as print().
void close_standard_output();

}  // namespace tool
