#include "tool/system/same_file.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using tool::FileIdentity;
using Kind = FileIdentity::Kind;

struct IdentityCase {
  const char* what;
  FileIdentity a, b;
  bool same;
};

// Inode numbers and file indexes are unique only within their file system, and a block device's
// number says nothing about the files on some file system with that number.
TEST(SameIdentity, NeedsTheKindTheVolumeAndTheFileAlike) {
  const IdentityCase cases[] = {
      {"one file", {Kind::file_on_volume, 2049, 131}, {Kind::file_on_volume, 2049, 131}, true},
      {"one inode number on two file systems",
       {Kind::file_on_volume, 2049, 131},
       {Kind::file_on_volume, 41, 131},
       false},
      {"two files on one file system", {Kind::file_on_volume, 2049, 131}, {Kind::file_on_volume, 2049, 132}, false},
      {"one file index above 32 bits",
       {Kind::file_on_volume, 7, uint64_t{1} << 32 | 5},
       {Kind::file_on_volume, 7, 5},
       false},
      {"one block device", {Kind::block_device, 0x700, 0}, {Kind::block_device, 0x700, 0}, true},
      {"two block devices", {Kind::block_device, 0x700, 0}, {Kind::block_device, 0x701, 0}, false},
      {"a block device and a file with its numbers",
       {Kind::block_device, 0x700, 0},
       {Kind::file_on_volume, 0x700, 0},
       false},
  };
  for (const IdentityCase& c : cases) {
    EXPECT_EQ(tool::same_identity(c.a, c.b), c.same) << c.what;
    EXPECT_EQ(tool::same_identity(c.b, c.a), c.same) << c.what << ", the other way round";
  }
}

}  // namespace
