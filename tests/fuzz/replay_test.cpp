// A fuzz target's committed inputs, its seed corpus and every regression case, run as an ordinary
// test without libFuzzer. The target's own checks end the program on a finding; each input is a test
// of its own, so the log names the one that was running.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// Every file of the two folders (FUZZ_CORPUS_DIR, FUZZ_REGRESSION_DIR), hidden ones aside.
std::vector<fs::path> committed_inputs() {
  std::vector<fs::path> inputs;
  for (const char* dir : {FUZZ_CORPUS_DIR, FUZZ_REGRESSION_DIR}) {
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::string test_name(const fs::path& input) {
  std::string name = input.parent_path().parent_path().filename().string() + "_" + input.filename().string();
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

class Replay : public ::testing::TestWithParam<fs::path> {};

TEST_P(Replay, RunsThroughTheTarget) {
  std::ifstream file(GetParam(), std::ios::binary);
  ASSERT_TRUE(file) << GetParam();
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Committed, Replay, ::testing::ValuesIn(committed_inputs()),
                         [](const auto& info) { return test_name(info.param); });

TEST(ReplayInputs, TheSeedCorpusIsThere) {
  EXPECT_TRUE(fs::is_directory(FUZZ_CORPUS_DIR)) << FUZZ_CORPUS_DIR;
  EXPECT_FALSE(fs::is_empty(FUZZ_CORPUS_DIR)) << FUZZ_CORPUS_DIR;
}

}  // namespace
