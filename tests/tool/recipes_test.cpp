// Every command of the README and the examples of --help, run exactly as written, with the built
// program as `veltrane` on the path, on clips that ffmpeg makes: a film with sound, interlaced 4:2:2
// captures of 720x480 and 720x486, a 10-bit capture, an NTSC DV file and AVI captures, each of them
// also in the forms captures and files come in (RGB, packed YUY2, 10 bits, full-range MJPEG). A
// command that ends in a player writes to a file instead. Only the tool may speak on standard error:
// ffmpeg has to be kept quiet. Knows nothing of the program's code.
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

// The commands of the README, in order: its shell blocks (```sh), and the commands indented as
// code in its text (a line that starts with ffmpeg or veltrane and a space).
std::vector<std::string> readme_commands() {
  std::ifstream readme(VELTRANE_README);
  std::vector<std::string> commands;
  std::string line;
  std::string block;
  bool inside = false;
  const std::regex indented_command("^    +((ffmpeg|veltrane) [^\\[].*)$");
  while (std::getline(readme, line)) {
    std::smatch command;
    if (!inside && line == "```sh") {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      inside = false;
      commands.push_back(block);
    } else if (inside) {
      block += line + "\n";
    } else if (std::regex_match(line, command, indented_command)) {
      // A line that ends in a backslash goes on in the next.
      std::string text = command[1].str() + "\n";
      while (text.size() >= 2 && text[text.size() - 2] == '\\' && std::getline(readme, line)) text += line + "\n";
      commands.push_back(text);
    }
  }
  return commands;
}

// The example lines of --help: those indented after "Examples:", up to the next blank line.
std::string help_examples(const std::string& help) {
  std::istringstream lines(help);
  std::string line;
  std::string examples;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (line == "Examples:") {
      inside = true;
    } else if (inside && line.rfind("  ", 0) == 0) {
      examples += line.substr(2) + "\n";
    } else if (inside) {
      break;
    }
  }
  return examples;
}

// The lines of standard error that are not the tool's own (those start "veltrane: "): what ffmpeg said.
std::string others_lines(const std::string& err) {
  std::istringstream lines(err);
  std::string line;
  std::string others;
  while (std::getline(lines, line)) {
    if (line.rfind("veltrane: ", 0) != 0) others += line + "\n";
  }
  return others;
}

// A command that ends in a player (ffplay) writes what it would show to shown.y4m instead.
std::string without_player(const std::string& command) {
  return std::regex_replace(command, std::regex("\\| *ffplay[^\n]*"), "> shown.y4m");
}

// The file a command reads: the name after its first -i, or the first .y4m file it names.
std::string recipe_input(const std::string& recipe) {
  std::smatch input;
  if (std::regex_search(recipe, input, std::regex(" -i ([^ ]+)"))) return input[1];
  // The tool reading a video file itself: its first file name.
  if (recipe.rfind("veltrane ", 0) == 0 &&
      std::regex_search(recipe, input, std::regex(" ([^ -][^ ]*\\.(avi|mkv|mov|mp4|dv))([ \n]|$)"))) {
    return input[1];
  }
  if (std::regex_search(recipe, input, std::regex(" ([^ -][^ ]*\\.y4m)"))) return input[1];
  return "";
}

// The file a command writes: its last word.
std::string recipe_output(const std::string& recipe) {
  std::smatch output;
  if (!std::regex_search(recipe, output, std::regex("([^ \n]+)\\s*$"))) return "";
  return output[1];
}

// What a clip holds, as ffprobe reports it, one stream a line ("video ffv1 yuv422p 720x480 bt 15").
struct Streams {
  std::string video;
  std::string audio;
};

// The frame count, the last of ffprobe's video fields.
std::string frame_count(const std::string& video) { return video.substr(video.rfind('|') + 1); }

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
    const Result made = shell(FFMPEG_COMMAND + " -y " + arguments);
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

  // Runs the first command that reads `input` on the clip made there; it must succeed with nothing
  // on standard error (no terminal: the tool shows no progress, and ffmpeg has nothing to say).
  void run_recipe(const std::string& input) {
    const auto found = std::find_if(commands_.begin(), commands_.end(), [&](const std::string& command) {
      return recipe_input(command) == input && command.rfind("ffmpeg ", 0) == 0;
    });
    ASSERT_NE(found, commands_.end()) << "the README has no command that reads " << input;
    const std::string command = without_player(*found);
    const Result run = run_as_a_user_would(command);
    ASSERT_EQ(run.status, 0) << command << run.err;
    EXPECT_EQ(others_lines(run.err), "") << command;
  }

  void SetUp() override {
    ShellFixture::SetUp();
    commands_ = readme_commands();
  }

  std::vector<std::string> commands_;
};

// A moving test picture with dot crawl of 8 levels on its left third (the subcarrier's pattern,
// reversing each frame) and a little noise that changes every frame, for the filter to find dots in.
const std::string DOTTED =
    ",format=yuv444p,geq=lum='lum(X\\,Y)+if(lt(X\\,W/3)\\,8*cos(2*PI*(0.265*X-0.25*Y+0.5*N))\\,0)':"
    "cb='cb(X\\,Y)':cr='cr(X\\,Y)',noise=alls=2:allf=t";

// A clip of the given size and length with sound, the dotted test picture; `tail` gives the pixel
// format, the codec and the file.
std::string clip(const std::string& size, const std::string& rate, const std::string& seconds,
                 const std::string& tail) {
  return "-f lavfi -i testsrc2=size=" + size + ":rate=" + rate + DOTTED + " -f lavfi -i sine=r=48000 -t " + seconds +
         " " + tail;
}

// A capture of the given height, bottom field first, with sound.
std::string capture_source(int height, const std::string& format = "-pix_fmt yuv422p -c:v ffv1") {
  return clip("720x" + std::to_string(height), "30000/1001", "0.5", "-vf setfield=bff " + format + " -c:a pcm_s16le");
}

// The forms a video file comes in, as a capture card, a camera or an editor writes them. A form is
// the pixel format and the codec that keeps it.
struct Form {
  const char* name;
  const char* format;
};
void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }
const Form FORMS[] = {
    {"yuv422p", "-pix_fmt yuv422p -c:v ffv1"},        {"rgb", "-pix_fmt rgb24 -c:v png"},
    {"yuy2", "-pix_fmt yuyv422 -c:v rawvideo"},       {"ten_bits", "-pix_fmt yuv422p10le -c:v ffv1"},
    {"mjpeg", "-pix_fmt yuvj422p -c:v mjpeg -q:v 3"},
};

// The clip each file name of the README stands for, in a form; empty where the name fixes the form
// (a DV file is DV, a YUV4MPEG2 file is YUV4MPEG2, and they are made once).
std::string source_for(const std::string& input, const Form& form) {
  const bool first = &form == &FORMS[0];
  if (input == "capture.dv") {
    return first ? clip("720x480", "30000/1001", "0.4", "-ac 2 -pix_fmt yuv411p -c:v dvvideo -c:a pcm_s16le ") + input
                 : "";
  }
  if (input == "capture.y4m") {
    return first ? "-f lavfi -i testsrc2=size=720x480:rate=30000/1001" + DOTTED + " -t 0.3 -pix_fmt yuv422p " +
                       "-f yuv4mpegpipe " + input
                 : "";
  }
  if (input == "ntsc486.mkv") return capture_source(486, form.format) + " " + input;
  if (input == "film.mkv") {
    return clip("640x360", "24000/1001", "0.4", std::string(form.format) + " -c:a flac ") + input;
  }
  return capture_source(480, form.format) + " " + input;
}

// Every command reads a clip that this test makes; a command that reads another needs a case here.
TEST_F(Recipes, AreAllKnown) {
  ASSERT_GE(commands_.size(), 5u) << "the README has lost its commands";
  for (const std::string& command : commands_) {
    const std::string input = recipe_input(command);
    EXPECT_TRUE(input == "film.mkv" || input == "capture.mkv" || input == "capture10.mkv" || input == "ntsc486.mkv" ||
                input == "capture.dv" || input == "capture.avi" || input == "capture.y4m")
        << "a command no test runs:\n"
        << command;
  }
}

class EveryCommand : public Recipes, public ::testing::WithParamInterface<Form> {};

// Each command, as written, on its file in every form: it succeeds, only the tool speaks, and what it
// writes is video a player reads, every frame of it.
TEST_P(EveryCommand, WorksOnEveryFormOfItsFile) {
  const Form& form = GetParam();
  int ran = 0;
  for (const std::string& written : commands_) {
    const std::string input = recipe_input(written);
    const std::string source = source_for(input, form);
    if (source.empty()) continue;
    std::filesystem::remove(path(input));
    make(source);
    const std::string command = without_player(written);
    // A command that writes no file (--measure) ends in its input.
    const std::string output = recipe_output(command) == input ? "" : recipe_output(command);
    if (!output.empty()) std::filesystem::remove(path(output));
    const Result run = run_as_a_user_would(command);
    ++ran;
    // The tool reads the file itself, and RGB it refuses, naming the conversion.
    if (command.rfind("veltrane ", 0) == 0 && input.find(".y4m") == std::string::npos &&
        std::string(form.name) == "rgb") {
      EXPECT_EQ(run.status, 1) << command << run.err;
      EXPECT_NE(run.err.find("the video is RGB"), std::string::npos) << command << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 0) << form.name << ":\n" << command << run.err;
    EXPECT_EQ(others_lines(run.err), "") << form.name << ":\n" << command;
    if (run.status != 0 || output.empty()) continue;
    const Streams out = probe(output);
    EXPECT_NE(out.video, "") << form.name << ": " << output << " holds no video";
    EXPECT_NE(frame_count(out.video), "0") << form.name << ": " << output;
    if (command.find("side-by-side") != std::string::npos) {
      EXPECT_NE(out.video.find("|1440|480|"), std::string::npos) << out.video;
    }
  }
  EXPECT_GT(ran, 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, EveryCommand, ::testing::ValuesIn(FORMS),
                         [](const auto& info) { return std::string(info.param.name); });

// A film with sound: H.264 out, every frame (ffmpeg may add one where the source's video starts
// after its sound), the sound as it was.
TEST_F(Recipes, FilmKeepsItsSound) {
  make("-f lavfi -i testsrc2=size=720x480:rate=24000/1001" + DOTTED +
       " -f lavfi -i sine=r=48000 -t 0.5 "
       "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac film.mkv");
  run_recipe("film.mkv");
  const Streams out = probe("film-clean.mkv");
  EXPECT_TRUE(std::regex_match(out.video, std::regex("h264\\|video\\|720\\|480\\|yuv420p\\|progressive\\|1[23]")))
      << out.video;
  EXPECT_EQ(out.audio.rfind("aac|audio|", 0), 0u) << out.audio;
}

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

// A 10-bit capture stays 10-bit: two bytes a sample, chroma untouched.
TEST_F(Recipes, TenBitCaptureKeepsItsBits) {
  make(capture_source(480, "-pix_fmt yuv422p10le -c:v ffv1") + " capture10.mkv");
  const Streams in = probe("capture10.mkv");
  ASSERT_EQ(in.video, "ffv1|video|720|480|yuv422p10le|bt|" + frame_count(in.video));
  run_recipe("capture10.mkv");
  const Streams out = probe("capture10-clean.mkv");
  EXPECT_EQ(out.video, in.video);
  EXPECT_EQ(out.audio.rfind("pcm_s16le|audio|", 0), 0u) << out.audio;
  expect_only_luma_replaced(decode("capture10.mkv", "yuv422p10le"), decode("capture10-clean.mkv", "yuv422p10le"),
                            Planes{2 * 720 * 480, 2 * 720 * 480});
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
  make(source_for("capture.dv", FORMS[0]));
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

// The examples of --help, in order, on a YUV4MPEG2 capture and a film with sound.
TEST_F(Recipes, HelpExamplesKeepTheSound) {
  const std::string examples = help_examples(shell(std::string(VELTRANE_TOOL) + " --help").out);
  ASSERT_NE(examples.find("veltrane"), std::string::npos) << examples;
  make(source_for("capture.y4m", FORMS[0]));
  for (const Form& form : FORMS) {
    make(clip("352x240", "25", "0.4", std::string(form.format) + " -c:a flac in.mkv"));
    const Result run = run_as_a_user_would("set -e\n" + examples);
    ASSERT_EQ(run.status, 0) << form.name << ":\n" << examples << run.err;
    EXPECT_EQ(others_lines(run.err), "") << form.name;
    const Streams out = probe("out.mkv");
    EXPECT_NE(out.video.find("|video|352|240|yuv420p|"), std::string::npos) << out.video;
    EXPECT_EQ(out.audio.rfind("flac|audio|", 0), 0u) << out.audio;
    std::filesystem::remove(path("out.mkv"));
    std::filesystem::remove(path("clean.y4m"));
    // What the examples that read files directly wrote, where the build has them.
    std::filesystem::remove(path("capture-clean.mkv"));
    std::filesystem::remove(path("piece.mp4"));
    std::filesystem::remove_all(path("clean"));
  }
}

}  // namespace
