/*
 * Feeds argument lists to parse_options and checks the Options it returns, or the exit status and
 * exact message of the error it throws. The last tests take the text of --help apart and hand its
 * options back to the parser, so that the two cannot drift apart unnoticed. The VELTRANE_TEST_*
 * macros and VELTRANE_HAVE_PNG describe the build, and several expectations turn with them. Each
 * list is parsed afresh, so no test depends on another.
 */
#include "tool/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tool/system/tool_error.h"

namespace {

using tool::Command;
using tool::Options;
using tool::parse_options;

TEST(Options, DefaultsFilterStandardInputToStandardOutput) {
  const Options o = parse_options({});
  EXPECT_EQ(o.command, Command::filter);
  EXPECT_EQ(o.input, "-");
  EXPECT_EQ(o.output, "-");
  EXPECT_EQ(o.th2d, 50);
  EXPECT_EQ(o.th3d, 50);
  // Tested as a condition because raw holds a frame size only once --raw has been given.
  EXPECT_FALSE(o.raw);
  EXPECT_EQ(o.kernels, "auto");
  EXPECT_FALSE(o.quiet);
  EXPECT_FALSE(o.progress);
}

TEST(Options, TakeEveryOptionInBothSpellings) {
  // Mixes "--name value" and "--name=value" in one list. The thresholds 0 and 100 are the two ends
  // of the accepted range; BadCommandLines has the values just outside it, -1 and 101.
  const Options o = parse_options(
      {"--th2d", "0", "--th3d=100", "--raw=720x480", "--kernels", "fpu", "--quiet", "--progress", "in.y4m", "out.y4m"});
  EXPECT_EQ(o.th2d, 0);
  EXPECT_EQ(o.th3d, 100);
  // Asserted, not just expected, because the next lines dereference it.
  ASSERT_TRUE(o.raw);
  EXPECT_EQ(o.raw->width, 720);
  EXPECT_EQ(o.raw->height, 480);
  EXPECT_EQ(o.kernels, "fpu");
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.progress);
  EXPECT_EQ(o.input, "in.y4m");
  EXPECT_EQ(o.output, "out.y4m");
}

TEST(Options, TakeTheOutputSettings) {
  const tool::OutputSettings none = parse_options({}).output_settings;
  EXPECT_FALSE(none.any());
  const Options o = parse_options({"--max-change", "0", "--show=side-by-side", "--stats", "--quiet"});
  ASSERT_TRUE(o.output_settings.max_change);
  // A cap of 0 is a real setting and differs from no cap at all, so the optional has to be set and
  // hold 0.
  EXPECT_EQ(*o.output_settings.max_change, 0);
  EXPECT_EQ(o.output_settings.show, tool::ShowMode::side_by_side);
  EXPECT_TRUE(o.output_settings.stats);
  EXPECT_TRUE(o.quiet);
  // The largest cap that is taken; 65536 is refused in BadCommandLines.
  EXPECT_EQ(*parse_options({"--max-change=65535"}).output_settings.max_change, 65535);
  EXPECT_EQ(parse_options({"--show", "changes"}).output_settings.show, tool::ShowMode::changes);
  EXPECT_EQ(parse_options({"--show", "mask"}).output_settings.show, tool::ShowMode::mask);
  // Raw frames can be capped and counted, in the editor's units.
  const Options raw = parse_options({"--raw", "8x8", "--max-change", "300", "--stats"});
  EXPECT_EQ(*raw.output_settings.max_change, 300);
  EXPECT_TRUE(raw.output_settings.stats);
}

TEST(Options, TakeWhenTheStillAreaStageRuns) {
  EXPECT_EQ(parse_options({}).still, tool::StillMode::with_auto);
  EXPECT_EQ(parse_options({"--still", "auto"}).still, tool::StillMode::with_auto);
  EXPECT_EQ(parse_options({"--still=on"}).still, tool::StillMode::on);
  // The auto that follows belongs to --max-change and leaves the still setting at off.
  EXPECT_EQ(parse_options({"--still", "off", "--max-change", "auto"}).still, tool::StillMode::off);
}

TEST(Options, TakeDashAndNamesAfterDoubleDashAsFiles) {
  // A lone dash is a file name, not an option without a name, and it takes up the INPUT place: the
  // next name becomes the output.
  Options o = parse_options({"-", "out.y4m"});
  EXPECT_EQ(o.input, "-");
  EXPECT_EQ(o.output, "out.y4m");
  // After "--" a leading dash has no meaning. Without it, "--th2d" at the end of the list would be
  // an option lacking its value.
  o = parse_options({"--", "-odd name", "--th2d"});
  EXPECT_EQ(o.input, "-odd name");
  EXPECT_EQ(o.output, "--th2d");
}

TEST(Options, PickTheCommand) {
  EXPECT_EQ(parse_options({"--info"}).command, Command::info);
  // --info goes together with --kernels, though it refuses a file name (see file_with_info).
  EXPECT_EQ(parse_options({"--info", "--kernels", "sse"}).kernels, "sse");
  EXPECT_EQ(parse_options({"--version"}).command, Command::version);
  EXPECT_EQ(parse_options({"-V"}).command, Command::version);
  // Help wins over whatever follows, even a mistake.
  EXPECT_EQ(parse_options({"--th2d", "7", "--help", "--bogus"}).command, Command::help);
  EXPECT_EQ(parse_options({"-h"}).command, Command::help);
}

TEST(Options, DemoFolderIsOptional) {
  EXPECT_EQ(parse_options({"--demo"}).demo_dir, "out/demo");
  EXPECT_EQ(parse_options({"--demo", "pictures"}).demo_dir, "pictures");
  EXPECT_EQ(parse_options({"--demo=pictures"}).demo_dir, "pictures");
  // As the folder may be left out, what follows --demo decides: "pictures" is taken as the folder,
  // but "--th2d" starts with a dash and stays an option, so the default folder remains and the
  // threshold becomes 20.
  const Options o = parse_options({"--demo", "--th2d", "20"});
  EXPECT_EQ(o.command, Command::demo);
  EXPECT_EQ(o.demo_dir, "out/demo");
  EXPECT_EQ(o.th2d, 20);
}

TEST(Options, TakeWhetherToReplaceAnOutputFile) {
  EXPECT_EQ(parse_options({"a.y4m", "b.y4m"}).overwrite, tool::Overwrite::ask);
  for (const char* option : {"-y", "--overwrite"}) {
    EXPECT_EQ(parse_options({option, "a.y4m", "b.y4m"}).overwrite, tool::Overwrite::always) << option;
  }
  for (const char* option : {"-n", "--no-overwrite"}) {
    // The option stands between the two file names here, so options need not come first.
    EXPECT_EQ(parse_options({"a.y4m", option, "b.y4m"}).overwrite, tool::Overwrite::never) << option;
  }
  // The same choice given twice is accepted, unlike -y together with -n, which overwrite_and_keep
  // expects to be refused.
  EXPECT_EQ(parse_options({"-y", "-y"}).overwrite, tool::Overwrite::always);
}

// The options of video files: times in seconds or as [H:]M:S, the encoder, and a folder that makes
// every argument an INPUT.
TEST(Options, TakeTheVideoFileOptions) {
#if !VELTRANE_TEST_MEDIA
  // A build without video files answers these names like any unknown option, and without a
  // suggestion: --start does not bring up --stats, for example.
  for (const char* name : {"--start", "--duration", "--video-codec", "--video-options", "--output-dir", "--suffix"}) {
    try {
      parse_options({name, "1"});
      // Records the failure and carries on with the other names, where FAIL would leave the
      // function at the first.
      ADD_FAILURE() << name << " taken by a build that reads YUV4MPEG2 alone";
    } catch (const tool::UsageError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("unknown option ") + name + " (see veltrane --help)");
    }
  }
  // Ends the test for this build, as the checks below use options that it has just been seen to
  // refuse.
  return;
#endif
  // The parts count from the right: "1:30" is 60 + 30 = 90, "0:01:30.5" is half a second more, and
  // "2:00:00" is 2 * 3600 = 7200. A plain number may pass 59, so "90" is fine, whereas "1:60" is
  // refused in BadCommandLines.
  const struct {
    const char* text;
    double seconds;
  } times[] = {{"90", 90}, {"12.5", 12.5}, {"1:30", 90}, {"0:01:30.5", 90.5}, {"2:00:00", 7200}, {"0", 0}};
  for (const auto& time : times) {
    EXPECT_DOUBLE_EQ(*parse_options({"--start", time.text, "a.avi", "b.mkv"}).start, time.seconds) << time.text;
  }
  // The value of --video-options has '=' and ':' of its own and has to arrive whole, not split
  // like "--name=value".
  const Options options = parse_options(
      {"--duration=1:00", "--video-codec", "libx264", "--video-options", "crf=16:preset=slow", "a.avi", "b.mp4"});
  EXPECT_DOUBLE_EQ(*options.duration, 60);
  EXPECT_EQ(options.video_codec, "libx264");
  EXPECT_EQ(options.video_options, "crf=16:preset=slow");
  EXPECT_EQ(options.input, "a.avi");
  EXPECT_EQ(options.output, "b.mp4");

  // Without --output-dir a third file is too many (see three_files). With it, all three land in
  // inputs in the order given, and the last is not taken for an output.
  const Options batch = parse_options({"--output-dir", "clean", "a.avi", "b.dv", "c.mkv"});
  EXPECT_EQ(batch.output_dir, "clean");
  EXPECT_EQ(batch.inputs, (std::vector<std::string>{"a.avi", "b.dv", "c.mkv"}));
  EXPECT_EQ(batch.name_suffix, "-clean");
  // "-new" starts with a dash and is still the value of --suffix: an option that needs a value
  // takes the next argument as it stands.
  EXPECT_EQ(parse_options({"--output-dir", "x", "--suffix", "-new", "a.avi"}).name_suffix, "-new");
}

// One command line that the parser refuses. The message is compared as a whole, so a change of its
// wording in the parser has to be repeated here.
struct BadArguments {
  // Becomes the last part of the test's name, so googletest needs it to be unique within its suite
  // and made of letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;
  tool::ExitStatus status;
  std::string message;
};
// googletest finds this through argument-dependent lookup and shows the case's name in its reports
// in place of the struct's raw bytes.
void PrintTo(const BadArguments& c, std::ostream* os) { *os << c.name; }

// Instantiated a second time where VELTRANE_TEST_MEDIA is set, with the cases for the options of
// video files.
class BadCommandLines : public ::testing::TestWithParam<BadArguments> {};

TEST_P(BadCommandLines, AreRefusedWithTheirExitStatus) {
  const BadArguments& c = GetParam();
  // The handler takes ToolError, not the narrower UsageError, because raw_too_large ends in
  // EXIT_BAD_INPUT: 1920x1080 is well formed but beyond what the filter handles. An exception of
  // another type escapes the handler, and googletest reports it as a failure.
  try {
    parse_options(c.args);
    FAIL() << "accepted";
  } catch (const tool::ToolError& error) {
    EXPECT_EQ(error.status(), c.status);
    EXPECT_EQ(std::string(error.what()), c.message);
  }
}

// The mistyped names pin how a suggestion is chosen. "--thd" is one character short of both --th2d
// and --th3d, so both are named; "--thraeds" has two letters swapped; "--over" is the start of
// --overwrite; "--fast" is near nothing and gets the plain answer. --engine is still recognised,
// so its answer can name the replacement, but "--engin" does not lead to it. A refused value is
// quoted as typed, even when it is empty, while an unknown "--name=value" is quoted without its
// value.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadCommandLines,
    ::testing::Values(
        BadArguments{"threshold_too_large",
                     {"--th2d", "101"},
                     tool::EXIT_BAD_USAGE,
                     "--th2d takes a whole number from 0 to 100, not '101'"},
        BadArguments{"threshold_negative",
                     {"--th3d=-1"},
                     tool::EXIT_BAD_USAGE,
                     "--th3d takes a whole number from 0 to 100, not '-1'"},
        BadArguments{"threshold_not_a_number",
                     {"--th2d", "5x"},
                     tool::EXIT_BAD_USAGE,
                     "--th2d takes a whole number from 0 to 100, not '5x'"},
        BadArguments{
            "threshold_empty", {"--th2d="}, tool::EXIT_BAD_USAGE, "--th2d takes a whole number from 0 to 100, not ''"},
        BadArguments{"threshold_missing", {"--th3d"}, tool::EXIT_BAD_USAGE, "--th3d needs a value"},
        BadArguments{"raw_without_x",
                     {"--raw", "720"},
                     tool::EXIT_BAD_USAGE,
                     "--raw takes the frame size as WxH (e.g. 720x480), not '720'"},
        BadArguments{"raw_half",
                     {"--raw", "720x"},
                     tool::EXIT_BAD_USAGE,
                     "--raw takes the frame size as WxH (e.g. 720x480), not '720x'"},
        BadArguments{"raw_signed",
                     {"--raw", "-4x4"},
                     tool::EXIT_BAD_USAGE,
                     "--raw takes the frame size as WxH (e.g. 720x480), not '-4x4'"},
        BadArguments{"raw_empty", {"--raw", "0x480"}, tool::EXIT_BAD_USAGE, "--raw frame size 0x480 is empty"},
        BadArguments{"raw_too_large",
                     {"--raw", "1920x1080"},
                     tool::EXIT_BAD_INPUT,
                     "input is 1920x1080: the filter handles frames up to 720x480"},
        BadArguments{"max_change_too_large",
                     {"--max-change", "65536"},
                     tool::EXIT_BAD_USAGE,
                     "--max-change takes auto or a whole number of levels from 0 to 65535, not '65536'"},
        BadArguments{"max_change_negative",
                     {"--max-change=-4"},
                     tool::EXIT_BAD_USAGE,
                     "--max-change takes auto or a whole number of levels from 0 to 65535, not '-4'"},
        BadArguments{"max_change_missing", {"--max-change"}, tool::EXIT_BAD_USAGE, "--max-change needs a value"},
        BadArguments{
            "still_unknown", {"--still", "yes"}, tool::EXIT_BAD_USAGE, "--still takes auto, on or off, not 'yes'"},
        BadArguments{"still_missing", {"--still"}, tool::EXIT_BAD_USAGE, "--still needs a value"},
        BadArguments{"show_unknown",
                     {"--show", "diff"},
                     tool::EXIT_BAD_USAGE,
                     "--show takes changes, mask or side-by-side, not 'diff'"},
        BadArguments{"show_with_raw",
                     {"--raw", "8x8", "--show", "mask"},
                     tool::EXIT_BAD_USAGE,
                     "--show writes YUV4MPEG2 and cannot be used with --raw"},
        BadArguments{"stats_with_value", {"--stats=yes"}, tool::EXIT_BAD_USAGE, "--stats takes no value"},
        BadArguments{"unknown_option", {"--fast"}, tool::EXIT_BAD_USAGE, "unknown option --fast (see veltrane --help)"},
        BadArguments{"unknown_short_option", {"-x"}, tool::EXIT_BAD_USAGE, "unknown option -x (see veltrane --help)"},
        BadArguments{"mistyped_option",
                     {"--max-changes", "4"},
                     tool::EXIT_BAD_USAGE,
                     "unknown option --max-changes (did you mean --max-change?)"},
        BadArguments{"mistyped_option_with_value",
                     {"--thraeds=4"},
                     tool::EXIT_BAD_USAGE,
                     "unknown option --thraeds (did you mean --threads?)"},
        BadArguments{
            "option_with_one_dash", {"-quiet"}, tool::EXIT_BAD_USAGE, "unknown option -quiet (did you mean --quiet?)"},
        BadArguments{"two_options_as_near",
                     {"--thd", "20"},
                     tool::EXIT_BAD_USAGE,
                     "unknown option --thd (did you mean --th2d or --th3d?)"},
        BadArguments{"start_of_an_option",
                     {"--over"},
                     tool::EXIT_BAD_USAGE,
                     "unknown option --over (did you mean --overwrite?)"},
        BadArguments{"overwrite_and_keep",
                     {"-y", "a.y4m", "b.y4m", "-n"},
                     tool::EXIT_BAD_USAGE,
                     "-y and -n cannot be used together"},
        BadArguments{"overwrite_with_value", {"--overwrite=yes"}, tool::EXIT_BAD_USAGE, "--overwrite takes no value"},
        BadArguments{"flag_with_value", {"--quiet=yes"}, tool::EXIT_BAD_USAGE, "--quiet takes no value"},
        BadArguments{"progress_with_value", {"--progress=1"}, tool::EXIT_BAD_USAGE, "--progress takes no value"},
        BadArguments{
            "three_files", {"a", "b", "c"}, tool::EXIT_BAD_USAGE, "too many arguments: 'c' (see veltrane --help)"},
        BadArguments{"option_gone",
                     {"--engine", "sse"},
                     tool::EXIT_BAD_USAGE,
                     VELTRANE_TEST_AVX2 ? "--engine is gone: use --kernels avx2 or --kernels sse"
                                        : "--engine is gone: use --kernels sse"},
        BadArguments{"option_gone_with_value",
                     {"--engine=avx2"},
                     tool::EXIT_BAD_USAGE,
                     VELTRANE_TEST_AVX2 ? "--engine is gone: use --kernels avx2 or --kernels sse"
                                        : "--engine is gone: use --kernels sse"},
        BadArguments{"near_an_option_gone",
                     {"--engin", "sse"},
                     tool::EXIT_BAD_USAGE,
                     "unknown option --engin (see veltrane --help)"},
        BadArguments{"file_with_info",
                     {"--info", "a.y4m"},
                     tool::EXIT_BAD_USAGE,
                     "unexpected argument 'a.y4m' (see veltrane --help)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The options of video files, which the builds that read them alone offer.
#if VELTRANE_TEST_MEDIA
INSTANTIATE_TEST_SUITE_P(
    VideoFileArguments, BadCommandLines,
    ::testing::Values(
        BadArguments{"start_not_a_time",
                     {"--start", "1m"},
                     tool::EXIT_BAD_USAGE,
                     "--start takes a time in seconds or as [H:]M:S (e.g. 90, 12.5, 1:30), not '1m'"},
        BadArguments{"start_minutes_past_59",
                     {"--start", "1:60"},
                     tool::EXIT_BAD_USAGE,
                     "--start takes a time in seconds or as [H:]M:S (e.g. 90, 12.5, 1:30), not '1:60'"},
        BadArguments{"start_negative",
                     {"--start=-5"},
                     tool::EXIT_BAD_USAGE,
                     "--start takes a time in seconds or as [H:]M:S (e.g. 90, 12.5, 1:30), not '-5'"},
        BadArguments{"duration_zero", {"--duration", "0"}, tool::EXIT_BAD_USAGE, "--duration takes a time above 0"},
        BadArguments{"output_dir_without_input",
                     {"--output-dir", "clean"},
                     tool::EXIT_BAD_USAGE,
                     "--output-dir needs at least one INPUT file"},
        BadArguments{"output_dir_from_a_pipe",
                     {"--output-dir", "clean", "-"},
                     tool::EXIT_BAD_USAGE,
                     "--output-dir takes INPUT files, not standard input"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// The names an Options line of --help starts with ("-y, --overwrite" gives both) and the argument
// it shows, if any.
struct HelpEntry {
  std::vector<std::string> names;
  // Stays empty for an option that is shown without an argument.
  std::string argument;
};

// Reads from the "Options:" heading to the first blank line, so the option list has to stand in
// one unbroken block.
std::vector<HelpEntry> help_entries(const std::string& help) {
  std::istringstream lines(help);
  std::string line;
  // The condition does all the work. If the heading is not found, the text is used up here and the
  // result is empty, which the size check in ShowsOptionsThatAreTaken turns into a failure.
  while (std::getline(lines, line) && line != "Options:") {
  }
  std::vector<HelpEntry> entries;
  while (std::getline(lines, line) && !line.empty()) {
    // A description that runs on to a further line does not start with two blanks and a dash, so
    // it is passed over.
    if (line.rfind("  -", 0) != 0) continue;
    // The search starts at 2 to step over the indent; the next double blank is the gap before the
    // description. "  -y, --overwrite  text" is cut to "  -y, --overwrite". Without a gap, find
    // returns npos and substr keeps the whole line.
    std::istringstream words(line.substr(0, line.find("  ", 2)));
    HelpEntry entry;
    for (std::string word; words >> word;) {
      if (word[0] == '-') {
        // "-y," loses its comma, so that the name can be handed to the parser as it is.
        if (word.back() == ',') word.pop_back();
        entry.names.push_back(word);
      } else {
        // A later plain word replaces an earlier one, so an argument is expected to be a single
        // word.
        entry.argument = word;
      }
    }
    entries.push_back(entry);
  }
  return entries;
}

// An argument of the kind --help shows, that the option takes.
std::vector<std::string> with_argument(const std::string& name, const std::string& argument) {
  // The brackets mark an argument that may be left out, so the name alone has to do.
  if (argument.empty() || argument == "[DIR]") return {name};
  if (argument == "WxH") return {name, "8x8"};
  if (argument == "WHAT") return {name, "mask"};
  if (argument == "NAME") return {name, "auto"};
  // 4 lies within the thresholds' 0 to 100 as well as the 0 to 65535 of --max-change.
  if (argument == "N") return {name, "4"};
  if (argument == "WHEN") return {name, "off"};
  if (argument == "T") return {name, "1:30"};
  // --output-dir is refused without an INPUT (see output_dir_without_input), so a file name
  // follows the folder.
  if (argument == "DIR") return {name, "clean", "in.y4m"};
  return {name, argument};  // a value shown as it is typed: auto, 1
}

// Every option --help shows is taken as shown, in this build.
TEST(Help, ShowsOptionsThatAreTaken) {
  const std::vector<HelpEntry> entries = help_entries(tool::usage_text());
  // Keeps the test from passing on nothing: had the list not been read, the loops below would have
  // no entry to try.
  ASSERT_GT(entries.size(), 15u);
  for (const HelpEntry& entry : entries) {
    for (const std::string& name : entry.names) {
      // Each spelling gets a call of its own, so "-y" and "--overwrite" are both proved to work
      // and cannot clash with other options.
      EXPECT_NO_THROW(parse_options(with_argument(name, entry.argument))) << name << " " << entry.argument;
    }
  }
}

// Each build's help offers what that build can do and nothing it refuses: veltrane.exe runs
// Veltrane.auf on one thread with the DLL's own kernels, only the x86-64 builds have the AVX2
// engine, and the demonstration's pictures need libpng.
TEST(Help, OffersWhatThisBuildCanDo) {
  const std::string help = tool::usage_text();
  const std::vector<HelpEntry> entries = help_entries(help);
  // Compares whole names, because a search of the help text for "--measure" would already be
  // satisfied by "--measure-frames".
  auto shown = [&](const std::string& name) {
    for (const HelpEntry& entry : entries) {
      for (const std::string& n : entry.names) {
        if (n == name) return true;
      }
    }
    return false;
  };
  // These are expected in every build, whatever the macros say.
  for (const char* name : {"--th2d",    "--th3d",    "--raw",    "--max-change", "--measure", "--measure-frames",
                           "--show",    "--stats",   "-y",       "--overwrite",  "-n",        "--no-overwrite",
                           "--kernels", "--threads", "--info",   "--progress",   "--quiet",   "-h",
                           "--help",    "-V",        "--version"}) {
    EXPECT_TRUE(shown(name)) << name;
  }
  // The parser still recognises this name in order to refuse it with advice, but help does not
  // list it.
  EXPECT_FALSE(shown("--engine"));
  // Comparing two truth values checks both directions: the word has to appear in a build with AVX2
  // and be absent from one without. The next two lines work the same way.
  EXPECT_EQ(help.find("avx2") != std::string::npos, VELTRANE_TEST_AVX2 != 0) << help;
  EXPECT_EQ(help.find("one per processor") != std::string::npos, VELTRANE_TEST_THREADS != 0) << help;
  // The blank after the 1 closes the argument, so "--threads 16" would not count as a match.
  EXPECT_EQ(help.find("  --threads 1 ") != std::string::npos, VELTRANE_TEST_THREADS == 0) << help;
  // A mistyped option is answered with the nearest that this build offers.
  std::string answer;
  // If nothing is thrown, answer stays empty and matches neither of the texts expected below.
  try {
    parse_options({"--dem"});
  } catch (const tool::UsageError& error) {
    answer = error.what();
  }
#ifdef VELTRANE_HAVE_PNG
  EXPECT_TRUE(shown("--demo"));
  EXPECT_EQ(answer, "unknown option --dem (did you mean --demo?)");
#else
  EXPECT_FALSE(shown("--demo"));
  // "--dem" is one letter short of --demo, yet a build without libpng does not suggest an option
  // that its help leaves out.
  EXPECT_EQ(answer, "unknown option --dem (see veltrane --help)");
  // Known still, so that its refusal can say why.
  EXPECT_EQ(parse_options({"--demo"}).command, Command::demo);
#endif
}

}  // namespace
