// The README's recipes and the example of --help, run exactly as written, with the built program as
// `veltrane` on the path, on clips that ffmpeg makes: a film with sound, an RGB clip, interlaced 4:2:2
// captures of 720x480 and 720x486, and an NTSC DV file. Knows nothing of the program's code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

using tool_test::Result;

const std::string FFMPEG_COMMAND = std::string(FFMPEG) + " -nostdin -v error";

// The shell blocks (```sh) of the README, in order.
std::vector<std::string> readme_recipes() {
  std::ifstream readme(VELTRANE_README);
  std::vector<std::string> recipes;
  std::string line;
  std::string block;
  bool inside = false;
  while (std::getline(readme, line)) {
    if (!inside && line == "```sh") {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      inside = false;
      recipes.push_back(block);
    } else if (inside) {
      block += line + "\n";
    }
  }
  return recipes;
}

// The example lines of --help: those indented by two spaces after "Example:".
std::string help_example(const std::string& help) {
  std::istringstream lines(help);
  std::string line;
  std::string example;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (line == "Example:") {
      inside = true;
    } else if (inside && line.rfind("  ", 0) == 0) {
      example += line.substr(2) + "\n";
    } else if (inside) {
      break;
    }
  }
  return example;
}

// The file a recipe reads: the name after its first -i.
std::string recipe_input(const std::string& recipe) {
  std::smatch input;
  if (!std::regex_search(recipe, input, std::regex(" -i ([^ ]+)"))) return "";
  return input[1];
}

// What a clip holds, as ffprobe reports it, one stream a line ("video ffv1 yuv422p 720x480 bt 15").
struct Streams {
  std::string video;
  std::string audio;
};

// A decoded video as planes of 8-bit samples, frame after frame.
struct Planes {
  int32_t luma_bytes;    // per frame
  int32_t chroma_bytes;  // both chroma planes of a frame
};

class Recipes : public tool_test::ShellFixture {
 protected:
  // Runs commands with the built program and ffmpeg on the path and no terminal to read.
  Result run_as_a_user_would(const std::string& commands) const {
    const std::string tool_folder = std::filesystem::path(VELTRANE_TOOL).parent_path().string();
    const std::string ffmpeg_folder = std::filesystem::path(FFMPEG).parent_path().string();
    return shell("exec < /dev/null\nexport PATH='" + tool_folder + "':'" + ffmpeg_folder + "':\"$PATH\"\n" + commands);
  }

  void make(const std::string& arguments) const {
    const Result made = shell(FFMPEG_COMMAND + " " + arguments);
    ASSERT_EQ(made.status, 0) << made.err;
  }

  Streams probe(const std::string& file) const {
    const Result probed = shell(std::string(FFPROBE) +
                                " -v error -count_frames -show_entries "
                                "stream=codec_type,codec_name,pix_fmt,width,height,field_order,nb_read_frames "
                                "-of compact=p=0:nk=1 " +
                                file);
    EXPECT_EQ(probed.status, 0) << probed.err;
    Streams streams;
    std::istringstream lines(probed.out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("|video|") != std::string::npos) streams.video = line;
      if (line.find("|audio|") != std::string::npos) streams.audio = line;
    }
    return streams;
  }

  std::string decode(const std::string& file, const std::string& pix_fmt, const std::string& filter = "") const {
    const std::string raw = file + ".raw";
    const Result decoded =
        shell(FFMPEG_COMMAND + " -i " + file + " " + filter + " -map 0:v -f rawvideo -pix_fmt " + pix_fmt + " " + raw);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    return read_file(raw);
  }

  // The output holds the source's frames with chroma bit for bit and some luma replaced.
  void expect_only_luma_replaced(const std::string& source, const std::string& output, const Planes& planes) const {
    const size_t frame = static_cast<size_t>(planes.luma_bytes + planes.chroma_bytes);
    ASSERT_EQ(output.size(), source.size());
    ASSERT_GT(source.size(), 0u);
    ASSERT_EQ(source.size() % frame, 0u);
    size_t luma_changed = 0;
    for (size_t start = 0; start < source.size(); start += frame) {
      for (size_t i = start; i < start + static_cast<size_t>(planes.luma_bytes); ++i) {
        luma_changed += source[i] != output[i];
      }
      EXPECT_EQ(source.compare(start + planes.luma_bytes, planes.chroma_bytes, output, start + planes.luma_bytes,
                               planes.chroma_bytes),
                0)
          << "chroma of frame " << start / frame;
    }
    EXPECT_GT(luma_changed, 0u) << "the filter replaced nothing";
    EXPECT_LT(luma_changed, source.size() / 2) << "the luma was not kept";
  }

  // Runs the recipe that reads `input` on the clip made there, and checks what it wrote.
  void run_recipe(const std::string& input) {
    const auto found = recipes_.find(input);
    ASSERT_NE(found, recipes_.end()) << "the README has no recipe that reads " << input;
    const Result run = run_as_a_user_would(found->second);
    ASSERT_EQ(run.status, 0) << found->second << run.err;
  }

  void SetUp() override {
    ShellFixture::SetUp();
    for (const std::string& recipe : readme_recipes()) recipes_[recipe_input(recipe)] = recipe;
  }

  std::map<std::string, std::string> recipes_;
};

// Every recipe reads a clip of its own that this test makes; a new recipe needs a test here.
TEST_F(Recipes, AreAllKnown) {
  const std::vector<std::string> recipes = readme_recipes();
  EXPECT_EQ(recipes_.size(), recipes.size()) << "two recipes read the same file";
  for (const std::string& recipe : recipes) {
    const std::string input = recipe_input(recipe);
    EXPECT_TRUE(input == "film.mkv" || input == "capture.mkv" || input == "ntsc486.mkv" || input == "capture.dv")
        << "a recipe no test runs:\n"
        << recipe;
  }
}

// A film with sound: H.264 out, every frame (ffmpeg may add one where the source's video starts
// after its sound), the sound as it was.
TEST_F(Recipes, FilmKeepsItsSound) {
  make(
      "-f lavfi -i testsrc2=size=720x480:rate=24000/1001,noise=alls=12:allf=t -f lavfi -i sine=r=48000 -t 0.5 "
      "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac film.mkv");
  run_recipe("film.mkv");
  const Streams out = probe("film-clean.mkv");
  EXPECT_TRUE(std::regex_match(out.video, std::regex("h264\\|video\\|720\\|480\\|yuv420p\\|progressive\\|1[23]")))
      << out.video;
  EXPECT_EQ(out.audio.rfind("aac|audio|", 0), 0u) << out.audio;
}

// An RGB clip, which a YUV4MPEG2 pipe cannot carry, goes through converted.
TEST_F(Recipes, RgbClipIsConverted) {
  make(
      "-f lavfi -i testsrc2=size=640x360:rate=25,noise=alls=12:allf=t -f lavfi -i sine=r=44100 -t 0.4 "
      "-pix_fmt rgb24 -c:v png -c:a flac film.mkv");
  ASSERT_NE(probe("film.mkv").video.find("|rgb24|"), std::string::npos);
  run_recipe("film.mkv");
  const Streams out = probe("film-clean.mkv");
  EXPECT_TRUE(std::regex_match(out.video, std::regex("h264\\|video\\|640\\|360\\|yuv420p\\|progressive\\|1[01]")))
      << out.video;
  EXPECT_EQ(out.audio.rfind("flac|audio|", 0), 0u) << out.audio;
}

// A capture of the given height, bottom field first, with sound.
std::string capture_source(int height) {
  return "-f lavfi -i testsrc2=size=720x" + std::to_string(height) +
         ":rate=30000/1001,noise=alls=12:allf=t -f lavfi -i sine=r=48000 -t 0.5 -vf setfield=bff -pix_fmt yuv422p "
         "-c:v ffv1 -c:a pcm_s16le";
}

// The frame count, the last of ffprobe's video fields.
std::string frame_count(const std::string& video) { return video.substr(video.rfind('|') + 1); }

// An interlaced 4:2:2 capture stays 4:2:2, bottom field first, its chroma untouched, its sound kept.
TEST_F(Recipes, InterlacedCaptureKeepsItsLayout) {
  make(capture_source(480) + " capture.mkv");
  const Streams in = probe("capture.mkv");
  ASSERT_EQ(in.video, "ffv1|video|720|480|yuv422p|bt|" + frame_count(in.video));
  run_recipe("capture.mkv");
  const Streams out = probe("capture-clean.mkv");
  EXPECT_EQ(out.video, in.video);
  EXPECT_EQ(out.audio.rfind("pcm_s16le|audio|", 0), 0u) << out.audio;
  expect_only_luma_replaced(decode("capture.mkv", "yuv422p"), decode("capture-clean.mkv", "yuv422p"),
                            Planes{720 * 480, 720 * 480});
}

// 720x486 comes out 720x480, the same rows as the source cropped 4 from the top, in the same field
// order.
TEST_F(Recipes, NtscCaptureIsCroppedInItsFieldOrder) {
  make(capture_source(486) + " ntsc486.mkv");
  const Streams in = probe("ntsc486.mkv");
  ASSERT_EQ(in.video, "ffv1|video|720|486|yuv422p|bt|" + frame_count(in.video));
  run_recipe("ntsc486.mkv");
  const Streams out = probe("ntsc486-clean.mkv");
  EXPECT_EQ(out.video, "ffv1|video|720|480|yuv422p|bt|" + frame_count(in.video));
  EXPECT_EQ(out.audio.rfind("pcm_s16le|audio|", 0), 0u) << out.audio;
  expect_only_luma_replaced(decode("ntsc486.mkv", "yuv422p", "-vf crop=720:480:0:4"),
                            decode("ntsc486-clean.mkv", "yuv422p"), Planes{720 * 480, 720 * 480});
}

// NTSC DV: 4:1:1 in, 4:1:1 out, the chroma bit for bit as the DV decoder gives it.
TEST_F(Recipes, DvKeepsItsChroma) {
  make(
      "-f lavfi -i testsrc2=size=720x480:rate=30000/1001,noise=alls=12:allf=t -f lavfi -i sine=r=48000 -t 0.4 "
      "-ac 2 -pix_fmt yuv411p -c:v dvvideo -c:a pcm_s16le capture.dv");
  const Streams in = probe("capture.dv");
  ASSERT_NE(in.video.find("|yuv411p|"), std::string::npos) << in.video;
  run_recipe("capture.dv");
  const Streams out = probe("dv-clean.mkv");
  // DV is bottom field first, which the stream does not say but its decoder does.
  EXPECT_EQ(out.video, "ffv1|video|720|480|yuv411p|bt|" + frame_count(in.video));
  EXPECT_EQ(out.audio.rfind("pcm_s16le|audio|", 0), 0u) << out.audio;
  expect_only_luma_replaced(decode("capture.dv", "yuv411p"), decode("dv-clean.mkv", "yuv411p"),
                            Planes{720 * 480, 2 * 180 * 480});
}

// The example of --help, on a film with sound.
TEST_F(Recipes, HelpExampleKeepsTheSound) {
  const std::string example = help_example(shell(std::string(VELTRANE_TOOL) + " --help").out);
  ASSERT_NE(example.find("veltrane"), std::string::npos) << example;
  make(
      "-f lavfi -i testsrc2=size=352x240:rate=25,noise=alls=12:allf=t -f lavfi -i sine=r=48000 -t 0.4 "
      "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac in.mkv");
  const Result run = run_as_a_user_would(example);
  ASSERT_EQ(run.status, 0) << example << run.err;
  const Streams out = probe("out.mkv");
  EXPECT_NE(out.video.find("|video|352|240|yuv420p|"), std::string::npos) << out.video;
  EXPECT_EQ(out.audio.rfind("aac|audio|", 0), 0u) << out.audio;
}

}  // namespace
