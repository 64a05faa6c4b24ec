// The built program in real pipelines: ffmpeg producing and consuming its streams, bad input and bad
// usage with their exit status and message, the commands that print, and the demo.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "test_streams.h"
#include "tool/system/tool_error.h"

namespace {

using tool_test::Result;

class EndToEnd : public tool_test::ShellFixture {
 protected:
  Result veltrane(const std::string& args) const { return shell(std::string(VELTRANE_TOOL) + " " + args); }
};

std::string ffmpeg() { return std::string(FFMPEG) + " -nostdin -v error"; }

// A moving test picture with temporal noise, so the filter has dots to find.
std::string test_source(const std::string& pix_fmt, const std::string& extra, int frames) {
  return ffmpeg() + " -f lavfi -i testsrc2=size=176x120:rate=25,noise=alls=24:allf=t -frames:v " +
         std::to_string(frames) + " -pix_fmt " + pix_fmt + " " + extra + " -strict -1 -f yuv4mpegpipe -";
}

struct Format {
  const char* pix_fmt;
  const char* extra;
  const char* colour_tag;  // what ffmpeg writes for it
  int32_t bytes_per_sample;
  int32_t chroma_divisor;      // luma samples per sample of one chroma plane; 0 for mono
  bool full_range = false;     // ffmpeg tags it XCOLORRANGE=FULL (as it does grey by default)
  const char* name = nullptr;  // when the colour tag alone does not tell the case apart
};
std::string name_of(const Format& c) { return c.name ? c.name : c.colour_tag; }
void PrintTo(const Format& c, std::ostream* os) { *os << name_of(c); }

class FfmpegPipes : public EndToEnd, public ::testing::WithParamInterface<Format> {};

// ffmpeg | veltrane | ffmpeg: the consumer reads every frame, the header is the producer's, chroma
// is unchanged and the filter changed some luma.
TEST_P(FfmpegPipes, CarryEveryFormatThrough) {
  const Format& f = GetParam();
  const Result run = shell(test_source(f.pix_fmt, f.extra, 4) + " | tee in.y4m | " + VELTRANE_TOOL +
                           " --quiet --plugin-output | tee out.y4m | " + ffmpeg() +
                           " -f yuv4mpegpipe -i - -f rawvideo -pix_fmt " + f.pix_fmt + " out.raw");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.err, "");
  ASSERT_EQ(shell(ffmpeg() + " -i in.y4m -f rawvideo -pix_fmt " + f.pix_fmt + " in.raw").status, 0);

  const std::string in_y4m = read_file("in.y4m");
  const std::string header = in_y4m.substr(0, in_y4m.find('\n'));
  EXPECT_NE(header.find(std::string(" C") + f.colour_tag + " "), std::string::npos) << header;
  EXPECT_EQ(header.find(" XCOLORRANGE=FULL") != std::string::npos, f.full_range) << header;
  const std::string out_y4m = read_file("out.y4m");
  EXPECT_EQ(out_y4m.substr(0, out_y4m.find('\n')), header);

  const std::string in = read_file("in.raw");
  const std::string out = read_file("out.raw");
  ASSERT_EQ(out.size(), in.size());
  const size_t luma = 176 * 120 * static_cast<size_t>(f.bytes_per_sample);
  const size_t chroma = f.chroma_divisor ? 2 * luma / static_cast<size_t>(f.chroma_divisor) : 0;
  ASSERT_EQ(in.size(), 4 * (luma + chroma));
  bool luma_changed = false;
  for (size_t frame = 0; frame < 4; ++frame) {
    const size_t start = frame * (luma + chroma);
    luma_changed = luma_changed || in.compare(start, luma, out, start, luma) != 0;
    EXPECT_EQ(in.compare(start + luma, chroma, out, start + luma, chroma), 0) << "frame " << frame << ": chroma";
  }
  EXPECT_TRUE(luma_changed);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FfmpegPipes,
    ::testing::Values(Format{"yuv420p", "", "420jpeg", 1, 4},
                      Format{"yuv420p", "-chroma_sample_location left", "420mpeg2", 1, 4},
                      Format{"yuv420p", "-chroma_sample_location topleft", "420paldv", 1, 4},
                      Format{"yuv411p", "", "411", 1, 4}, Format{"yuv422p", "", "422", 1, 2},
                      Format{"yuv444p", "", "444", 1, 1}, Format{"gray", "", "mono", 1, 0, true},
                      Format{"yuv420p10le", "", "420p10", 2, 4}, Format{"yuv422p12le", "", "422p12", 2, 2},
                      Format{"yuv444p16le", "", "444p16", 2, 1}, Format{"gray16le", "", "mono16", 2, 0, true},
                      Format{"yuv420p", "-color_range pc", "420jpeg", 1, 4, true, "420jpeg_full_range"},
                      Format{"yuv422p10le", "-color_range pc", "422p10", 2, 2, true, "422p10_full_range"}),
    [](const auto& info) { return name_of(info.param); });

constexpr const char* HEADER = "YUV4MPEG2 W32 H16 F25:1 C420jpeg";
constexpr size_t FRAME_BYTES = 32 * 16 * 3 / 2;

std::string clip(int frames) {
  const tool::FrameLayout layout = tool::make_frame_layout(32, 16, tool::default_colour_space());
  std::mt19937 random(17);
  std::vector<std::vector<uint8_t>> data;
  for (int i = 0; i < frames; ++i) data.push_back(tool_test::mixed_frame(layout, random));
  return tool_test::y4m_stream(HEADER, data);
}

struct Failure {
  const char* name;
  std::string input;  // written to in.y4m, which is the program's standard input
  std::string args;
  int status;
  std::string message;  // the whole line on standard error, after "veltrane: "
  int frames_written;   // -1: standard output stays empty; -2: raw output, checked on its own
};
void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

class Failures : public EndToEnd, public ::testing::WithParamInterface<Failure> {};

// One line on standard error, the exit status, and on standard output every frame before the problem,
// complete.
TEST_P(Failures, ReportOneLineAndKeepEarlierFrames) {
  const Failure& c = GetParam();
  write_file("in.y4m", c.input);
  const Result run = veltrane(c.args + " < in.y4m");
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, "veltrane: " + c.message + "\n");
  if (c.frames_written == -1) {
    EXPECT_EQ(run.out, "");
  } else if (c.frames_written >= 0) {
    EXPECT_EQ(tool_test::parse_stream(run.out).frames.size(), static_cast<size_t>(c.frames_written));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        Failure{"too_large", "YUV4MPEG2 W1920 H1080 F25:1 C420jpeg\n", "", 1,
                "input is 1920x1080: the filter handles frames up to 720x480 (scale it first: ffmpeg -vf "
                "scale=720:406)",
                -1},
        Failure{"ntsc_capture_too_tall", "YUV4MPEG2 W720 H486 F30000:1001 Ib C422\n", "", 1,
                "input is 720x486: the filter handles frames up to 720x480 (crop it first: ffmpeg -vf "
                "crop=720:480:0:4)",
                -1},
        Failure{"colour_suffix", "YUV4MPEG2 W32 H16 C420xyz\n", "", 1,
                "colour space \"C420xyz\" is not supported (supported: 420jpeg, 420mpeg2, 420paldv, 420, 411, 422, "
                "444, mono, 420p10, 422p10, 444p10, mono10, 420p12, 422p12, 444p12, mono12, 420p16, 422p16, 444p16, "
                "mono16)",
                -1},
        Failure{"no_width", "YUV4MPEG2 H16\n", "", 1, "stream header has no width (W)", -1},
        Failure{"negative_height", "YUV4MPEG2 W32 H-16\n", "", 1,
                "stream header height \"H-16\" is not a positive whole number", -1},
        Failure{"empty", "", "", 1, "input is empty: no YUV4MPEG2 stream header", -1},
        Failure{
            "raw_video_without_raw", std::string(3072, '\x10'), "", 1,
            "input is not a YUV4MPEG2 stream: it starts with \"\\x10\\x10\\x10\\x10\\x10\\x10\\x10\\x10\\x10\\x10\\x10"
            "\\x10\" (ffmpeg writes one with -f yuv4mpegpipe; --raw WxH reads the editor's own frames, not "
            "ffmpeg's rawvideo)",
            -1},
        Failure{"truncated_last_frame", clip(3) + "FRAME\n" + std::string(100, 'x'), "", 1,
                "frame 4 is truncated: 100 of 768 bytes", 3},
        Failure{"trailing_garbage", clip(3) + "junk", "", 1, "after frame 3: expected a FRAME marker, found \"junk\"",
                3},
        Failure{"corrupt_marker",
                clip(2) + "FRAMEx\n" + std::string(FRAME_BYTES, 'x') + "FRAME\n" + std::string(FRAME_BYTES, 'y'), "", 1,
                "after frame 2: expected a FRAME marker, found \"FRAMEx\"", 2},
        Failure{"raw_not_dividing", std::string(2 * 32 * 16 * 6 + 7, 'x'), "--raw 32x16", 1,
                "raw input does not divide into 32x16 frames: frame 3 has 7 of 3072 bytes", -2},
        Failure{"raw_too_large", "", "--raw 1920x1080", 1,
                "input is 1920x1080: the filter handles frames up to 720x480", -1},
        Failure{"threshold", clip(1), "--th2d 101", 2, "--th2d takes a whole number from 0 to 100, not '101'", -1},
        Failure{"unknown_kernels", clip(1), "--kernels mmx", 2,
                "unknown kernel variant 'mmx' (choose auto, fpu, sse, 3dnow or avx2)", -1},
        Failure{"unknown_option", clip(1), "--fast", 2, "unknown option --fast (see veltrane --help)", -1},
        Failure{"missing_file", "", "missing.y4m -", 3, "cannot open input 'missing.y4m': No such file or directory",
                -1},
        Failure{"same_file", clip(1), "in.y4m in.y4m", 2, "input and output are the same file", -1},
        Failure{"full_disk", clip(2), "- /dev/full", 3, "cannot write to '/dev/full': No space left on device", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, RawModeWritesWholeFramesBeforeAProblem) {
  write_file("in.raw", std::string(2 * 3072 + 7, 'x'));
  const Result run = veltrane("--raw 32x16 in.raw");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.size(), 2u * 3072);
}

TEST_F(EndToEnd, HeaderAloneGivesHeaderAlone) {
  write_file("in.y4m", std::string(HEADER) + "\n");
  const Result run = veltrane("in.y4m -");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(HEADER) + "\n");
}

TEST_F(EndToEnd, InfoNamesThePluginAndTheKernels) {
  const Result automatic = veltrane("--info");
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  EXPECT_NE(automatic.out.find("plug-in: Quillmere (linked in)\n"), std::string::npos) << automatic.out;
  EXPECT_NE(automatic.out.find("trackbar 1: 2D\u3057\u304d\u3044, 0..100, default 50 (--th2d)\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(automatic.out, std::regex("(^|\n)kernels: (fpu|sse|3dnow)\n"))) << automatic.out;

  const Result fpu = veltrane("--kernels fpu --info");
  ASSERT_EQ(fpu.status, 0) << fpu.err;
  EXPECT_NE(fpu.out.find("\nkernels: fpu\n"), std::string::npos) << fpu.out;
}

// --info says how many threads a run uses: one per processor, or as many as asked for.
TEST_F(EndToEnd, InfoNamesTheThreads) {
  const Result automatic = veltrane("--info");
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  EXPECT_TRUE(std::regex_search(automatic.out, std::regex("\nthreads: [1-9][0-9]* \\(one per processor\\)\n")))
      << automatic.out;
  const Result asked = veltrane("--threads 3 --info");
  ASSERT_EQ(asked.status, 0) << asked.err;
  EXPECT_NE(asked.out.find("\nthreads: 3\n"), std::string::npos) << asked.out;
}

TEST_F(EndToEnd, HelpAndVersionGoToStandardOutput) {
  const Result help = veltrane("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: veltrane [OPTIONS] [INPUT|-] [OUTPUT|-]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  // The tool's version, then the plug-in's own name and version.
  for (const char* option : {"--version", "-V"}) {
    const Result version = veltrane(option);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("veltrane [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                         "plug-in: Quillmere, version 0\\.01\u03b11 by Tarvo\n")))
        << version.out;
  }
}

// The forced x87 kernels give a complete stream too (whether it equals the automatic one is for the
// cross-build comparison).
TEST_F(EndToEnd, ForcedKernelsFilterTheStream) {
  write_file("in.y4m", clip(3));
  const Result run = veltrane("--kernels fpu in.y4m out.y4m");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tool_test::parse_stream(read_file("out.y4m")).frames.size(), 3u);
}

const std::string SUMMARY =
    "veltrane: 5 frames in [0-9]+:[0-9]{2}:[0-9]{2}\\.[0-9], [0-9]+\\.[0-9] fps, "
    "[0-9]+\\.[0-9]{2}% of luma samples replaced(; [^\\n]*)?";

// On a terminal the program shows its progress and a summary on standard error; --quiet keeps it
// silent, and so does standard error that is no terminal.
TEST_F(EndToEnd, ShowsProgressOnATerminalOnly) {
  write_file("in.y4m", clip(5));
  const std::string tool = VELTRANE_TOOL;
  const Result shown = shell("script -qefc '" + tool + " in.y4m out.y4m' /dev/null");
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_TRUE(std::regex_search(shown.out, std::regex("\r?" + SUMMARY + "\r?\n$"))) << shown.out;
  const Result quiet = shell("script -qefc '" + tool + " -y --quiet --progress in.y4m out.y4m' /dev/null");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  const Result piped = veltrane("-y in.y4m out.y4m");
  EXPECT_EQ(piped.err, "");
}

// --progress where standard error is a file: whole lines without carriage returns, progress lines
// with the share done for a file and frames alone for a pipe, and at the end the summary.
TEST_F(EndToEnd, ProgressOptionWritesLinesAndASummary) {
  write_file("in.y4m", clip(5));
  // Then where the frames reach in the video, and the speed against real time.
  const std::string position = "(, at [0-9]+:[0-9]{2}:[0-9]{2}\\.[0-9](, [0-9.]+x realtime)?)";
  const std::regex file_line(
      "veltrane: \\[[0-9]+\\.[0-9]%\\] [0-9]+/5 frames, [0-9.]+ fps(, eta [0-9]+:[0-9]{2}:[0-9]{2})?" + position);
  // A pipe's frames are read ahead to measure the dots first, which a slow machine may show.
  const std::regex pipe_line("veltrane: ([0-9]+ frames, [0-9.]+ fps" + position +
                             "|measuring the dots: [0-9]+ frames? read ahead)");
  const std::regex summary(SUMMARY);
  const struct {
    const char* command;
    const std::regex& progress_line;
  } runs[] = {{" -y --progress in.y4m out.y4m", file_line},
              {" -y --progress - out.y4m < in.y4m", file_line},
              {" -y --progress - out.y4m < <(cat in.y4m)", pipe_line}};
  for (const auto& run_case : runs) {
    const Result run = shell(std::string(VELTRANE_TOOL) + run_case.command);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    ASSERT_FALSE(run.err.empty());
    ASSERT_EQ(run.err.back(), '\n') << run.err;
    std::vector<std::string> lines;
    for (size_t start = 0; start < run.err.size();) {
      const size_t end = run.err.find('\n', start);
      lines.push_back(run.err.substr(start, end - start));
      start = end + 1;
    }
    EXPECT_TRUE(std::regex_match(lines.back(), summary)) << lines.back();
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_TRUE(std::regex_match(lines[i], run_case.progress_line)) << run_case.command << ": " << lines[i];
    }
  }
}

// The frames a pipe gives while they are read ahead to measure the dots show as progress before the
// first frame is done.
TEST_F(EndToEnd, ProgressShowsTheFramesReadAhead) {
  const std::string stream = clip(5);
  write_file("in.y4m", stream);
  const size_t header = stream.find('\n') + 1;
  const size_t frame = (stream.size() - header) / 5;
  const Result run =
      shell("(head -c " + std::to_string(header + 2 * frame) + " in.y4m; sleep 1.2; tail -c +" +
            std::to_string(header + 2 * frame + 1) + " in.y4m) | " + VELTRANE_TOOL + " -y --progress - out.y4m");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::regex_search(run.err, std::regex("^veltrane: measuring the dots: [23] frames read ahead\n")))
      << run.err;
  EXPECT_TRUE(read_file("out.y4m").size() == stream.size());
}

// The summary's share of replaced samples, against what changed: raw frames carry the filter's y
// values as they are, so every replaced sample shows in the output's bytes.
TEST_F(EndToEnd, SummaryCountsTheReplacedSamples) {
  std::mt19937 random(29);
  std::uniform_int_distribution<int> luma(0, 4096);
  std::string raw;
  for (int i = 0; i < 4 * 32 * 16; ++i) {
    const int y = luma(random);
    raw += std::string{static_cast<char>(y & 0xff), static_cast<char>(y >> 8), 0, 0, 0, 0};
  }
  write_file("in.raw", raw);
  const Result run = veltrane("--progress --plugin-output --raw 32x16 in.raw out.raw");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string out = read_file("out.raw");
  ASSERT_EQ(out.size(), raw.size());
  int changed = 0;
  for (size_t i = 0; i < raw.size(); i += 6) changed += raw.compare(i, 2, out, i, 2) != 0;
  ASSERT_GT(changed, 0);
  char share[64];
  std::snprintf(share, sizeof share, ", %.2f%% of luma samples replaced\n", 100.0 * changed / (4 * 32 * 16));
  EXPECT_TRUE(std::regex_match(run.err, std::regex("veltrane: 4 frames in [^\\n]*\\n"))) << run.err;
  EXPECT_NE(run.err.find(share), std::string::npos) << run.err << " (expected" << share << ")";
}

// A run that fails ends with its message, after no summary.
TEST_F(EndToEnd, ProgressOptionGivesNoSummaryForAFailedRun) {
  write_file("in.y4m", clip(3) + "junk");
  const Result run = veltrane("--progress in.y4m out.y4m");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "veltrane: after frame 3: expected a FRAME marker, found \"junk\"\n");
}

TEST_F(EndToEnd, NeitherReadsNorWritesVideoOnATerminal) {
  write_file("in.y4m", clip(1));
  const Result no_output = shell("script -qefc '" + std::string(VELTRANE_TOOL) + " in.y4m' /dev/null");
  EXPECT_EQ(no_output.status, 2);
  EXPECT_NE(no_output.out.find("refusing to write video to a terminal"), std::string::npos) << no_output.out;
  const Result no_input = shell("script -qefc '" + std::string(VELTRANE_TOOL) + " - out.y4m' /dev/null");
  EXPECT_EQ(no_input.status, 2);
  EXPECT_NE(no_input.out.find("no input: name an INPUT file"), std::string::npos) << no_input.out;
}

TEST_F(EndToEnd, DemoMakesClipsAndPicture) {
  const Result run = veltrane("--demo pictures");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tool_test::parse_stream(read_file("pictures/demo-in.y4m")).frames.size(), 16u);
  EXPECT_EQ(tool_test::parse_stream(read_file("pictures/demo-out.y4m")).frames.size(), 16u);
  for (const char* picture : {"demo.png", "demo-changes.png", "demo-max-change.png"}) {
    EXPECT_EQ(read_file(std::string("pictures/") + picture).substr(0, 8), "\x89PNG\r\n\x1a\n") << picture;
  }
  std::smatch removed;
  ASSERT_TRUE(std::regex_search(run.out, removed, std::regex("pattern energy removed: ([0-9.]+)%"))) << run.out;
  EXPECT_GT(std::stod(removed[1]), 80.0) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("pixels replaced: [0-9.]+%"))) << run.out;
  // On the still detail the cap leaves less error than the plain output.
  std::smatch detail;
  ASSERT_TRUE(std::regex_search(run.out, detail,
                                std::regex("still detail: error left ([0-9.]+)% .*, ([0-9.]+)% with --max-change")))
      << run.out;
  EXPECT_LT(std::stod(detail[2]), std::stod(detail[1])) << run.out;
}

}  // namespace
