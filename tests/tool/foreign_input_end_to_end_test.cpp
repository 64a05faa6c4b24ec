// Files given to the built program as they come from a camera, an editor or the web, not decoded
// first: ffmpeg makes each, the program must say what it is and the command that decodes it, and that
// command, run as shown with the program on the path, must filter it. Shares no header with the
// program's code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell_fixture.h"

namespace {

using tool_test::Result;

struct Case {
  const char* file;
  const char* made_with;  // ffmpeg's options between the test picture and the file
  const char* what;       // what the program says it is
  const char* size;       // the frame size of the stream the command writes
  int frames;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

class ForeignInput : public tool_test::ShellFixture, public ::testing::WithParamInterface<Case> {
 protected:
  Result as_a_user_would(const std::string& commands) const {
    const std::string tool_folder = std::filesystem::path(VELTRANE_TOOL).parent_path().string();
    const std::string ffmpeg_folder = std::filesystem::path(FFMPEG).parent_path().string();
    return shell("exec < /dev/null\nexport PATH='" + tool_folder + "':'" + ffmpeg_folder + "':\"$PATH\"\n" + commands);
  }
};

#ifdef VELTRANE_READS_MEDIA
// The tool reads the file itself: YUV video of the filter's sizes is filtered into YUV4MPEG2 of the
// same frames; RGB and frames too large are refused with what to do.
TEST_P(ForeignInput, IsReadDirectly) {
  const Case& c = GetParam();
  const Result made =
      shell(std::string(FFMPEG) + " -nostdin -v error -f lavfi -i testsrc2=rate=30000/1001:size=" +
            (std::string(c.file).find("pal") != std::string::npos ? "720x576" : "352x240") +
            ",noise=alls=12:allf=t -frames:v " + std::to_string(c.frames) + " " + c.made_with + " " + c.file);
  ASSERT_EQ(made.status, 0) << made.err;

  const Result run = as_a_user_would(std::string("veltrane --quiet ") + c.file + " clean.y4m");
  const std::string file = c.file;
  const char* refusal = file == "rgb.avi" || file == "frame.png" ? "the video is RGB"
                        : file == "pal.dv"                       ? "input is 720x576: the filter handles frames up to "
                                                                   "720x480 (crop it first: ffmpeg -vf crop="
                                                                 : nullptr;
  if (refusal) {
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line: " << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("clean.y4m"))) << "a refused run left an output behind";
    return;
  }
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string stream = read_file("clean.y4m");
  const std::string header = stream.substr(0, stream.find('\n'));
  EXPECT_NE(header.find(std::string(" W") + c.size), std::string::npos) << header;
  size_t frames = 0;
  for (size_t at = stream.find("FRAME\n"); at != std::string::npos; at = stream.find("FRAME\n", at + 1)) ++frames;
  EXPECT_GE(frames, static_cast<size_t>(c.frames)) << c.file;
}
#else
TEST_P(ForeignInput, IsNamedWithTheCommandThatDecodesIt) {
  const Case& c = GetParam();
  const Result made =
      shell(std::string(FFMPEG) + " -nostdin -v error -f lavfi -i testsrc2=rate=30000/1001:size=" +
            (std::string(c.file).find("pal") != std::string::npos ? "720x576" : "352x240") +
            ",noise=alls=12:allf=t -frames:v " + std::to_string(c.frames) + " " + c.made_with + " " + c.file);
  ASSERT_EQ(made.status, 0) << made.err;

  const Result refused = as_a_user_would(std::string("veltrane ") + c.file + " clean.y4m");
  EXPECT_EQ(refused.status, 1);
  const std::string start = std::string("veltrane: '") + c.file + "' is " + c.what +
                            ", not a YUV4MPEG2 stream: let ffmpeg decode it: ffmpeg ";
  ASSERT_EQ(refused.err.rfind(start, 0), 0u) << refused.err;
  EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << "more than one line: " << refused.err;
  EXPECT_FALSE(std::filesystem::exists(path("clean.y4m"))) << "a refused run left an output behind";

  // The command, up to a note in parentheses after it.
  std::string command = refused.err.substr(start.size() - 7, refused.err.size() - 1 - (start.size() - 7));
  command = command.substr(0, command.find(" ("));
  const Result decoded = as_a_user_would(command);
  ASSERT_EQ(decoded.status, 0) << command << "\n" << decoded.err;
  EXPECT_EQ(decoded.err, "") << command;
  const std::string stream = read_file("clean.y4m");
  const std::string header = stream.substr(0, stream.find('\n'));
  EXPECT_NE(header.find(std::string(" W") + c.size), std::string::npos) << header;
  size_t frames = 0;
  // Frame markers, counted among the samples: noise makes one by chance hardly ever.
  for (size_t at = stream.find("FRAME\n"); at != std::string::npos; at = stream.find("FRAME\n", at + 1)) ++frames;
  EXPECT_GE(frames, static_cast<size_t>(c.frames)) << command;
}
#endif

INSTANTIATE_TEST_SUITE_P(
    Files, ForeignInput,
    ::testing::Values(
        Case{"film.mp4", "-pix_fmt yuv420p -c:v libx264 -preset ultrafast", "an MP4 or QuickTime file", "352 H240", 4},
        Case{"film.mov", "-pix_fmt yuv422p -c:v mpeg4", "an MP4 or QuickTime file", "352 H240", 4},
        Case{"capture.mkv", "-pix_fmt yuv422p10le -c:v ffv1", "a Matroska file", "352 H240", 4},
        Case{"clip.webm", "-pix_fmt yuv420p -c:v libvpx -b:v 1M", "a WebM file", "352 H240", 4},
        Case{"capture.avi", "-pix_fmt yuyv422 -c:v rawvideo", "an AVI file", "352 H240", 4},
        Case{"rgb.avi", "-pix_fmt rgb24 -c:v rawvideo", "an AVI file", "352 H240", 4},
        Case{"mjpeg.avi", "-pix_fmt yuvj422p -c:v mjpeg", "an AVI file", "352 H240", 4},
        Case{"dvd.mpg", "-pix_fmt yuv420p -c:v mpeg2video -f vob", "an MPEG program stream (MPG, VOB)", "352 H240", 4},
        Case{"broadcast.ts", "-pix_fmt yuv420p -c:v mpeg2video", "an MPEG transport stream (TS, M2TS)", "352 H240", 4},
        Case{"ntsc.dv", "-s 720x480 -pix_fmt yuv411p -c:v dvvideo -f dv", "an NTSC DV file", "720 H480", 4},
        Case{"pal.dv", "-r 25 -pix_fmt yuv420p -c:v dvvideo -f dv", "a PAL DV file", "720 H480", 4},
        Case{"frame.png", "-update 1 -c:v png", "a PNG picture", "352 H240", 1},
        Case{"frame.jpg", "-update 1 -c:v mjpeg", "a JPEG picture or MJPEG stream", "352 H240", 1}),
    [](const auto& info) {
      std::string name = info.param.file;
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

}  // namespace
