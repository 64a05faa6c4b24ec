// The built program with files that only root can set up: two file systems of their own (tmpfs
// mounts in the test's folder) and block devices (loop devices over files). Written from the command
// line's outside facts alone. Where the machine does not allow a mount or a loop device, the test
// reports itself skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

using tool_test::Result;

// Three 32x16 4:2:0 frames of luma noise with flat chroma, the header padded with a comment token
// so that the whole stream fills a whole number of 512-byte sectors, as a block device holds it.
std::string sector_sized_y4m() {
  std::string frames;
  uint32_t state = 2024;
  for (int f = 0; f < 3; ++f) {
    frames += "FRAME\n";
    for (int i = 0; i < 32 * 16; ++i) {
      state = state * 1664525u + 1013904223u;
      frames += static_cast<char>(16 + (state >> 24) % 220);
    }
    frames += std::string(2 * 16 * 8, '\x80');
  }
  const std::string header = "YUV4MPEG2 W32 H16 F25:1 Ip A1:1 C420jpeg";
  const size_t unpadded = header.size() + 3 + frames.size();  // " X" and the line end
  const size_t padding = (512 - unpadded % 512) % 512;
  return header + " X" + std::string(padding, 'p') + "\n" + frames;
}

// Three raw 32x16 frames: 3072 bytes each, six sectors. Luma noise, as little-endian 16-bit values.
std::string raw_frames() {
  std::string bytes;
  uint32_t state = 77;
  for (int i = 0; i < 3 * 32 * 16; ++i) {
    state = state * 1664525u + 1013904223u;
    const int16_t y = static_cast<int16_t>(300 + (state >> 20) % 3500);
    bytes += static_cast<char>(y & 0xff);
    bytes += static_cast<char>(y >> 8);
    bytes += std::string(4, '\0');
  }
  return bytes;
}

class RootOnly : public tool_test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount file systems and set up loop devices";
  }
  void TearDown() override {
    for (const std::string& device : loop_devices_) shell("losetup -d " + device);
    for (const std::string& mount : mounts_) shell("umount " + mount);
    ShellFixture::TearDown();
  }

  static std::string tool() { return VELTRANE_TOOL; }

  // A tmpfs of its own on the folder `name`; false where the machine allows no mount.
  bool mount_tmpfs(const std::string& name) {
    const Result run = shell("mkdir " + name + " && mount -t tmpfs -o size=4m veltrane-test " + name);
    if (run.status != 0) return false;
    mounts_.push_back(path(name));
    return true;
  }

  // A loop device over the file `name` (the test's own, detached afterwards); empty where the machine
  // has none to give.
  std::string loop_device_over(const std::string& name) {
    const Result run = shell("losetup --find --show " + name);
    if (run.status != 0 || run.out.empty()) return "";
    const std::string device = run.out.substr(0, run.out.find('\n'));
    loop_devices_.push_back(device);
    return device;
  }

  // The program's output for `input`, written to a file of the test's folder.
  std::string reference(const std::string& options, const std::string& input) {
    write_file("reference-in", input);
    const Result run = shell(tool() + " --quiet " + options + " reference-in reference-out");
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file("reference-out");
  }

  struct stat status_of(const std::string& name) const {
    struct stat status = {};
    EXPECT_EQ(stat(path(name).c_str(), &status), 0) << name;
    return status;
  }

 private:
  std::vector<std::string> mounts_;
  std::vector<std::string> loop_devices_;
};

// ---- Files on two file systems

// Inode numbers are only unique within one file system. Two tmpfs mounts number their files from
// the start each; files are made on whichever side is behind until a file on one has the inode
// number of a file on the other. The program must filter from the one into the other.
TEST_F(RootOnly, FilesOnTwoFileSystemsWithOneInodeNumberAreTwoFiles) {
  if (!mount_tmpfs("one") || !mount_tmpfs("two")) GTEST_SKIP() << "no tmpfs could be mounted";
  const std::string input = sector_sized_y4m();
  const std::string expected = reference("", input);
  write_file("one/in0.y4m", input);
  const Result pair = shell(R"sh(
ino() { stat -c %i "$1"; }
a=0; b=0; : > two/out0.y4m
while [ $(ino one/in$a.y4m) != $(ino two/out$b.y4m) ] && [ $((a + b)) -lt 2000 ]; do
  if [ $(ino one/in$a.y4m) -lt $(ino two/out$b.y4m) ]; then a=$((a + 1)); cp one/in0.y4m one/in$a.y4m
  else b=$((b + 1)); : > two/out$b.y4m; fi
done
[ $(ino one/in$a.y4m) = $(ino two/out$b.y4m) ] && echo "one/in$a.y4m two/out$b.y4m")sh");
  if (pair.out.empty()) GTEST_SKIP() << "the two file systems gave no pair of equal inode numbers";
  const std::string in = pair.out.substr(0, pair.out.find(' '));
  const std::string out = pair.out.substr(in.size() + 1, pair.out.find('\n') - in.size() - 1);
  ASSERT_EQ(status_of(in).st_ino, status_of(out).st_ino);
  ASSERT_NE(status_of(in).st_dev, status_of(out).st_dev);

  // The output file exists already (it had to, for its inode number): -y replaces it.
  const Result run = shell(tool() + " --quiet -y " + in + " " + out);
  EXPECT_EQ(run.status, 0) << in << " into " << out << ": " << run.err;
  EXPECT_TRUE(read_file(out) == expected) << out << " is not the filtered stream";
  EXPECT_TRUE(read_file(in) == input) << in << " changed";
}

// ---- Block devices

struct DeviceCase {
  const char* name;
  bool raw;
  bool input_on_device;
  bool output_on_device;
};
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class BlockDevices : public RootOnly, public ::testing::WithParamInterface<DeviceCase> {};

// A stream read from a device and written to one, each a loop device over a file of exactly the
// stream's size: the output device holds what a file would.
TEST_P(BlockDevices, AreFilteredFromAndTo) {
  const DeviceCase& c = GetParam();
  const std::string input = c.raw ? raw_frames() : sector_sized_y4m();
  const std::string options = c.raw ? "--raw 32x16" : "";
  const std::string expected = reference(options, input);
  ASSERT_EQ(expected.size(), input.size());
  write_file("in.img", input);
  write_file("out.img", std::string(input.size(), '\0'));
  std::string in = "in.img", out = "out.img";
  if (c.input_on_device && (in = loop_device_over("in.img")).empty()) GTEST_SKIP() << "no loop device";
  if (c.output_on_device && (out = loop_device_over("out.img")).empty()) GTEST_SKIP() << "no loop device";

  // out.img exists where it is no device: -y replaces it.
  const Result run = shell(tool() + " --quiet -y " + options + " " + in + " " + out);
  EXPECT_EQ(run.status, 0) << in << " into " << out << ": " << run.err;
  EXPECT_TRUE(read_file(out) == expected) << out << " does not hold the filtered stream";
  EXPECT_TRUE(read_file(in) == input) << in << " changed";
}

INSTANTIATE_TEST_SUITE_P(Streams, BlockDevices,
                         ::testing::Values(DeviceCase{"y4m_device_to_device", false, true, true},
                                           DeviceCase{"y4m_file_to_device", false, false, true},
                                           DeviceCase{"y4m_device_to_file", false, true, false},
                                           DeviceCase{"raw_device_to_device", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One device on both sides, however it is named, is the same file: the run is refused before
// anything is written, and a device left to itself is not.
TEST_F(RootOnly, OneBlockDeviceOnBothSidesIsRefused) {
  const std::string input = sector_sized_y4m();
  write_file("in.img", input);
  write_file("other.img", input);
  const std::string device = loop_device_over("in.img");
  const std::string other = loop_device_over("other.img");
  if (device.empty() || other.empty()) GTEST_SKIP() << "no loop device";
  const struct stat node = status_of(device);
  const std::string major_minor = std::to_string(major(node.st_rdev)) + " " + std::to_string(minor(node.st_rdev));

  struct Naming {
    const char* what;
    std::string setup;
    std::string command;
  };
  const Naming namings[] = {
      {"the same name", "", device + " " + device},
      {"a symbolic link", "ln -s " + device + " link", "link " + device},
      {"a device node of its own", "mknod node b " + major_minor, device + " node"},
      {"standard input and output", "", "- - < " + device + " 1<> " + device},
  };
  for (const Naming& n : namings) {
    const std::string before = read_file(device);
    const Result run = shell(n.setup + "\n" + tool() + " --quiet " + n.command);
    EXPECT_EQ(run.status, 2) << n.what;
    EXPECT_EQ(run.err, "veltrane: input and output are the same file\n") << n.what;
    EXPECT_TRUE(read_file(device) == before) << device << " changed, named by " << n.what;
  }
  EXPECT_TRUE(read_file(device) == input) << device << " changed";
  const Result two = shell(tool() + " --quiet " + device + " " + other);
  EXPECT_EQ(two.status, 0) << "two devices: " << two.err;
}

}  // namespace
