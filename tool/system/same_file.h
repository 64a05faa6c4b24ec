// Whether a run would write over its own input.
#pragma once

#include <string>

namespace tool {

// True when input and output ("-": standard input and standard output) are one file, however they
// are spelled: the same device and inode on Linux, the same volume serial number and file index on
// Windows. Only files that writing could destroy count (regular files and block devices; disk files
// on Windows): one terminal, pipe end or character device such as /dev/null on both sides is no
// conflict. False when either side does not exist yet.
bool same_file(const std::string& input, const std::string& output);

}  // namespace tool
