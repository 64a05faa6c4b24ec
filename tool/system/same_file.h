// Whether a run would write over its own input.
#pragma once

#include <cstdint>
#include <string>

namespace tool {

// What tells two files apart. A file on a file system is known by the file system (the device
// number on Linux, the volume serial number on Windows) and its number within it (inode, file
// index), which is unique only there. A block device is known by its device number, whichever node
// names it.
struct FileIdentity {
  enum class Kind { file_on_volume, block_device };
  Kind kind = Kind::file_on_volume;
  uint64_t volume = 0;  // for a block device, its device number
  uint64_t file = 0;    // 0 for a block device
};

bool same_identity(const FileIdentity& a, const FileIdentity& b);

// True when input and output ("-": standard input and standard output) are one file, however they
// are spelled or linked, by FileIdentity. Only files that writing could destroy count (regular files
// and block devices; disk files on Windows): one terminal, pipe end or character device such as
// /dev/null on both sides is no conflict. False when either side does not exist yet.
bool same_file(const std::string& input, const std::string& output);

}  // namespace tool
