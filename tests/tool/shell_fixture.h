// A folder of its own for each test and bash command lines run in it, for the tests of the built
// program. Knows nothing of the program's code.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tool_test {

struct Result {
  int status = -1;  // the exit status as bash reports it: 128 + N for a program that signal N ended
  std::string out;
  std::string err;
};

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/veltrane-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // Runs a bash script in the test's folder; its standard output and error are kept.
  Result shell(const std::string& command) const {
    write_file(".command", "set -o pipefail\n" + command + "\n");
    const std::string line = "cd '" + dir_.string() + "' && bash .command > .stdout 2> .stderr";
    const int raw = std::system(line.c_str());
    Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(".stdout");
    result.err = read_file(".stderr");
    return result;
  }

  std::filesystem::path dir_;
};

}  // namespace tool_test
