/*
 * Checks the two steps that protect an existing output file. First tool::decide_overwrite turns
 * the path, the option and a possible question into an OutputCreation, or throws UsageError. Then
 * tool::FileOutput opens the path with that value and can still refuse if a file has appeared in
 * between. The tests work on real files in a folder of their own and look at the bytes left on
 * disk as well as at the messages.
 */
#include "tool/system/overwrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tool/system/byte_streams.h"
#include "tool/system/tool_error.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

int process_id() {
#ifdef _WIN32
  return _getpid();
#else
  return getpid();
#endif
}

using tool::OutputCreation;
using tool::Overwrite;

#ifdef _WIN32
const char* const DEVICE = "NUL";
#else
const char* const DEVICE = "/dev/null";
#endif

// Gives each test a fresh folder holding a subfolder "folder" and a file "file.y4m" with the
// content "kept"; other names are free at the start.
class DecideOverwrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process in the name: the same program runs at once on several processor models.
    folder_ = std::filesystem::temp_directory_path() /
              ("veltrane-overwrite-" + std::to_string(process_id()) + "-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Process ids are reused, so a folder left by a run that was cut off could bear the same name;
    // its files would make names such as new.y4m look taken.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "folder");
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the test body starts.
    std::ofstream(folder_ / "file.y4m") << "kept";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string path(const char* name) const { return (folder_ / name).string(); }
  std::string content(const char* name) const {
    // Binary mode keeps Windows from translating line ends. A file that cannot be opened reads as
    // an empty string.
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path folder_;
};

// A question that answers as told and remembers what it was asked.
struct Answering {
  // No value stands for input that ended before an answer; an empty string is a bare Enter.
  std::optional<std::string> answer;
  std::string asked;
  // The returned function holds a pointer to this object, so the object must outlive it and stay
  // where it is. Texts are appended, so a second question would show up in asked.
  tool::Question question() {
    return [this](const std::string& text) {
      asked += text;
      return answer;
    };
  }
};

TEST_F(DecideOverwrite, AsksOnlyAboutAnExistingFile) {
  struct Case {
    const char* name;
    std::string output;
    Overwrite overwrite;
    std::optional<std::string> answer;
    bool asked;
    OutputCreation creation;
  };
  // Rows that expect no question still carry the answer "n": if the question were put after all,
  // the refusal would throw and the row would fail. The last two rows show that a first letter y
  // in either case is enough, whatever follows it.
  const Case cases[] = {
      {"new_name", path("new.y4m"), Overwrite::ask, "n", false, OutputCreation::new_file},
      {"new_name_never", path("new.y4m"), Overwrite::never, "n", false, OutputCreation::new_file},
      {"new_name_always", path("new.y4m"), Overwrite::always, "n", false, OutputCreation::new_file},
      {"standard_output", "-", Overwrite::never, "n", false, OutputCreation::replace},
      {"device", DEVICE, Overwrite::never, "n", false, OutputCreation::replace},
      {"folder", path("folder"), Overwrite::never, "n", false, OutputCreation::replace},
      {"file_always", path("file.y4m"), Overwrite::always, "n", false, OutputCreation::replace},
      {"file_yes", path("file.y4m"), Overwrite::ask, "y", true, OutputCreation::replace},
      {"file_yes_in_full", path("file.y4m"), Overwrite::ask, "YES please", true, OutputCreation::replace},
  };
  for (const Case& c : cases) {
    Answering terminal{c.answer, ""};
    EXPECT_EQ(tool::decide_overwrite(c.output, c.overwrite, terminal.question()), c.creation) << c.name;
    EXPECT_EQ(!terminal.asked.empty(), c.asked) << c.name;
  }
  // The loop only checks whether a question was put; this one pins its exact wording, with the
  // path in quotes and No as the default.
  Answering terminal{"y", ""};
  tool::decide_overwrite(path("file.y4m"), Overwrite::ask, terminal.question());
  EXPECT_EQ(terminal.asked, "overwrite '" + path("file.y4m") + "'? [y/N] ");
}

TEST_F(DecideOverwrite, KeepsTheFileUnlessToldOtherwise) {
  struct Case {
    const char* name;
    Overwrite overwrite;
    // False passes a null question, which stands for having nobody to ask.
    bool terminal;
    std::optional<std::string> answer;
    std::string message;
  };
  const std::string file = "'" + path("file.y4m") + "'";
  // Only the very first character counts, so " y" is a refusal. The last two rows answer "y" to
  // show that this answer has no effect without a terminal or under Overwrite::never.
  const Case cases[] = {
      {"no", Overwrite::ask, true, "n", file + " not overwritten"},
      {"nothing_typed", Overwrite::ask, true, "", file + " not overwritten"},
      {"answer_with_a_space_first", Overwrite::ask, true, " y", file + " not overwritten"},
      {"input_ended", Overwrite::ask, true, std::nullopt, file + " not overwritten"},
      {"no_terminal", Overwrite::ask, false, "y", "output " + file + " exists: add -y to overwrite it"},
      {"never", Overwrite::never, true, "y", "output " + file + " exists: not overwritten (-n)"},
  };
  for (const Case& c : cases) {
    Answering terminal{c.answer, ""};
    try {
      tool::decide_overwrite(path("file.y4m"), c.overwrite, c.terminal ? terminal.question() : nullptr);
      // Reached only if no exception came, which means that the decision would have let the file
      // go.
      ADD_FAILURE() << c.name << ": the file may be replaced";
    } catch (const tool::UsageError& error) {
      EXPECT_EQ(error.what(), c.message) << c.name;
    }
  }
  std::ifstream kept(path("file.y4m"));
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "kept");
}

// A name found free at the decision may be taken by another program before the run opens it: that
// file is kept, and the run ends as for a file that was there, whatever the options said.
TEST_F(DecideOverwrite, KeepsAFileMadeMeanwhile) {
  struct Case {
    const char* name;
    Overwrite overwrite;
    std::string message;
  };
  const std::string file = "'" + path("new.y4m") + "'";
  const Case cases[] = {
      {"ask", Overwrite::ask, "output " + file + " exists: add -y to overwrite it"},
      {"never", Overwrite::never, "output " + file + " exists: not overwritten (-n)"},
      {"always", Overwrite::always,
       "output " + file + " exists: made by another program while the run started; not overwritten"},
  };
  for (const Case& c : cases) {
    // The row before left its file here, and the name must be free again when the decision is
    // made. Removing a missing file is no error, so the first row passes too.
    std::filesystem::remove(path("new.y4m"));
    Answering terminal{"y", ""};
    const OutputCreation creation = tool::decide_overwrite(path("new.y4m"), c.overwrite, terminal.question());
    // The other program's file has to appear after the decision and before the first write, so
    // this line must stay between the two.
    std::ofstream(path("new.y4m"), std::ios::binary) << "theirs";
    // Built outside the try block: the refusal is expected from write or close, not from the
    // constructor. The third argument is the refusal prepared for this option, which explains the
    // different messages.
    tool::FileOutput output(path("new.y4m"), creation, tool::existing_output_refusal(path("new.y4m"), c.overwrite));
    // Six bytes, as many as "theirs", so a comparison of sizes could not tell the two files apart.
    const uint8_t ours[] = {'o', 'u', 'r', 's', '!', '!'};
    try {
      output.write(ours, sizeof ours);
      output.close();
      ADD_FAILURE() << c.name << ": written over";
    } catch (const tool::UsageError& error) {
      EXPECT_EQ(error.what(), c.message) << c.name;
      EXPECT_EQ(error.status(), tool::EXIT_BAD_USAGE) << c.name;
    }
    EXPECT_EQ(content("new.y4m"), "theirs") << c.name;
    EXPECT_TRUE(terminal.asked.empty()) << c.name;
  }
}

#ifndef _WIN32
// A link that leads nowhere is written through only when asked to: -y, or yes on the terminal,
// makes its target, as ffmpeg's -y does.
TEST_F(DecideOverwrite, WritesADanglingLinkOnlyWhenAsked) {
  // The relative target is resolved from the link's own folder, so writing through the link makes
  // target.y4m beside it.
  ASSERT_EQ(symlink("target.y4m", path("dangling.y4m").c_str()), 0);
  const std::string link = "'" + path("dangling.y4m") + "'";
  struct Case {
    const char* name;
    Overwrite overwrite;
    bool terminal;
    std::string message;  // empty: the link is written through
  };
  const Case cases[] = {
      {"always", Overwrite::always, false, ""},
      {"yes", Overwrite::ask, true, ""},
      {"no_terminal", Overwrite::ask, false, "output " + link + " exists: add -y to overwrite it"},
      {"never", Overwrite::never, true, "output " + link + " exists: not overwritten (-n)"},
  };
  for (const Case& c : cases) {
    // A row that wrote through the link has made the target; without this the link would no longer
    // dangle for the next row.
    std::filesystem::remove(path("target.y4m"));
    Answering terminal{"y", ""};
    try {
      const OutputCreation creation =
          tool::decide_overwrite(path("dangling.y4m"), c.overwrite, c.terminal ? terminal.question() : nullptr);
      // Getting here means that the decision allowed writing, which is right only for rows without
      // a message.
      EXPECT_TRUE(c.message.empty()) << c.name << ": may be written";
      tool::FileOutput output(path("dangling.y4m"), creation);
      const uint8_t bytes[] = {'n', 'e', 'w'};
      output.write(bytes, sizeof bytes);
      output.close();
      EXPECT_EQ(content("target.y4m"), "new") << c.name;
    } catch (const tool::ToolError& error) {
      // Also catches a failure in a row that should write: its empty message then does not match.
      EXPECT_EQ(error.what(), c.message) << c.name;
      EXPECT_FALSE(std::filesystem::exists(path("target.y4m"))) << c.name;
    }
    // Holds for refused and written rows alike: the link must not be swapped for a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(path("dangling.y4m"))) << c.name;
  }
}
#endif

}  // namespace
