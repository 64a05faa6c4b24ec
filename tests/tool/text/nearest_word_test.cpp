#include "tool/text/nearest_word.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(EditDistance, CountsEachKindOfSlipOnce) {
  struct Case {
    const char* a;
    const char* b;
    size_t distance;
  };
  const Case cases[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"stats", "stats", 0},
      {"stats", "STATS", 0},
      {"stat", "stats", 1},    // one left out
      {"statss", "stats", 1},  // one too many
      {"stbts", "stats", 1},   // one wrong
      {"quite", "quiet", 1},   // two swapped
      {"qutie", "quiet", 2},   // the swapped pair taken apart again: no longer one swap
      {"fast", "stats", 3},
      {"kitten", "sitting", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool::edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(tool::edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

const std::vector<std::string_view> OPTIONS = {"--th2d",    "--th3d", "--raw",   "--max-change", "--show", "--stats",
                                               "--threads", "--info", "--quiet", "--progress",   "-y",     "-n",
                                               "-h",        "-V"};

TEST(NearestWords, NameWhatWasMostLikelyMeant) {
  struct Case {
    const char* typed;
    std::vector<std::string_view> nearest;
  };
  const Case cases[] = {
      {"--max-changes", {"--max-change"}},  // one too many
      {"--max-chnage", {"--max-change"}},   // two swapped
      {"--mxa-chnage", {"--max-change"}},   // two slips in a long name
      {"--th2", {"--th2d"}},                // the nearer of two
      {"--thd", {"--th2d", "--th3d"}},      // as near as each other
      {"--Quiet", {"--quiet"}},             // case
      {"-quiet", {"--quiet"}},              // one dash
      {"--y", {"-y"}},                      // two dashes
      {"--thread", {"--threads"}},          //
      {"--max", {"--max-change"}},          // the start of one name
      {"--pro", {"--progress"}},            //
      {"--fast", {}},                       // three slips from --stats
      {"--shw-it", {}},                     // two slips in a short name
      {"--raws", {}},                       // a short name takes no slip
      {"-x", {}},                           // every short option is one slip away
      {"--", {}},                           //
      {"--th", {}},                         // too short a start
      {"--verbose", {}},                    //
  };
  for (const Case& c : cases) EXPECT_EQ(tool::nearest_words(c.typed, OPTIONS), c.nearest) << c.typed;
}

}  // namespace
