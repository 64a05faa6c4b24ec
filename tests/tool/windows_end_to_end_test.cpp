// veltrane.exe as Windows programs start it (under Wine): the parent picks its standard handles
// (files, the NUL device, pipes) and its current folder. Written from the command line's outside
// facts only: exit status, messages, and what becomes of the files.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A build path as Windows names it: the Unix root is drive Z: under Wine.
std::string windows_path(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  return path;
}

const std::string TOOL = windows_path(VELTRANE_TOOL);

// Three 32x16 4:2:0 frames of noise.
std::string small_clip() {
  std::string clip = "YUV4MPEG2 W32 H16 F25:1 C420jpeg\n";
  uint32_t state = 99;
  for (int f = 0; f < 3; ++f) {
    clip += "FRAME\n";
    for (int i = 0; i < 32 * 16 * 3 / 2; ++i) {
      state = state * 1664525u + 1013904223u;
      clip += static_cast<char>(16 + (state >> 24) % 220);
    }
  }
  return clip;
}

struct Outcome {
  DWORD status = 0;
  std::string err;  // line ends as the console would show them, without the carriage returns
};

class WindowsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("veltrane-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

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

  // An inheritable handle on a file of the folder, or on a device such as NUL.
  static HANDLE open_handle(const std::string& name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE handle = CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &inherited, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << name;
    return handle;
  }
  HANDLE reading(const std::string& name) const { return open_handle(path(name), GENERIC_READ, OPEN_EXISTING); }
  HANDLE appending(const std::string& name) const {
    return open_handle(path(name), FILE_APPEND_DATA | SYNCHRONIZE, OPEN_EXISTING);
  }
  static HANDLE nul(DWORD access) { return open_handle("NUL", access, OPEN_EXISTING); }

  // Runs program with args in the test's folder; standard input and output are the given handles
  // (closed here afterwards), standard error is kept.
  Outcome run(const std::string& args, HANDLE in, HANDLE out, const std::string& program = TOOL) const {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE err = CreateFileA(path("err.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::string command = "\"" + program + "\" " + args;
    const std::string folder = dir_.string();
    PROCESS_INFORMATION process{};
    Outcome result;
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup, &process)) {
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &result.status);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else {
      ADD_FAILURE() << "cannot start " << command << " (Windows error " << GetLastError() << ")";
    }
    for (HANDLE handle : {in, out, err}) CloseHandle(handle);
    for (char ch : read_file("err.txt")) {
      if (ch != '\r') result.err += ch;
    }
    return result;
  }

  fs::path dir_;
};

struct Spelling {
  const char* name;
  const char* args;
  bool input_from_file;  // standard input is a.y4m
  bool output_to_file;   // standard output appends to a.y4m
};
void PrintTo(const Spelling& c, std::ostream* os) { *os << c.name; }

class SameFile : public WindowsEndToEnd, public ::testing::WithParamInterface<Spelling> {};

// However the output names the input (the file system ignores case, takes either slash and full
// paths) or hands it over as a standard handle, the run is refused and the input kept.
TEST_P(SameFile, IsRefusedAndTheInputKept) {
  const Spelling& c = GetParam();
  const std::string clip = small_clip();
  write_file("a.y4m", clip);
  std::string args = c.args;
  const size_t full = args.find("FULL");
  if (full != std::string::npos) args.replace(full, 4, "\"" + path("a.y4m") + "\"");
  HANDLE in = c.input_from_file ? reading("a.y4m") : nul(GENERIC_READ);
  HANDLE out = c.output_to_file ? appending("a.y4m") : nul(GENERIC_WRITE);
  const Outcome result = run(args, in, out);
  EXPECT_EQ(result.status, 2u);
  EXPECT_EQ(result.err, "veltrane: input and output are the same file\n");
  EXPECT_TRUE(read_file("a.y4m") == clip) << "a.y4m changed";
}

INSTANTIATE_TEST_SUITE_P(Spellings, SameFile,
                         ::testing::Values(Spelling{"dot_slash", "a.y4m ./a.y4m", false, false},
                                           Spelling{"upper_case", "a.y4m A.Y4M", false, false},
                                           Spelling{"backslash", "a.y4m .\\a.y4m", false, false},
                                           Spelling{"full_path", "a.y4m FULL", false, false},
                                           Spelling{"standard_input", "- A.y4m", true, false},
                                           Spelling{"standard_output", "a.y4m -", false, true},
                                           Spelling{"both_standard_handles", "- -", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// NUL is a character device, not a terminal: video can be read from it (an empty stream) and
// written to it.
TEST_F(WindowsEndToEnd, TheNulDeviceIsNoTerminal) {
  write_file("a.y4m", small_clip());
  const Outcome to_nul = run("a.y4m -", nul(GENERIC_READ), nul(GENERIC_WRITE));
  EXPECT_EQ(to_nul.status, 0u) << to_nul.err;
  EXPECT_EQ(to_nul.err, "");
  const Outcome from_nul = run("- -", nul(GENERIC_READ), nul(GENERIC_WRITE));
  EXPECT_EQ(from_nul.status, 1u);
  EXPECT_EQ(from_nul.err, "veltrane: input is empty: no YUV4MPEG2 stream header\n");
}

// An output file that exists is kept unless -y says to replace it, as on Linux; with no console to
// ask on there is no question. NUL is no such file, and a new name is written with -n too.
TEST_F(WindowsEndToEnd, AnExistingOutputIsKeptUnlessReplacedOnPurpose) {
  write_file("a.y4m", small_clip());
  write_file("b.y4m", "kept");
  const Outcome kept = run("a.y4m b.y4m", nul(GENERIC_READ), nul(GENERIC_WRITE));
  EXPECT_EQ(kept.status, 2u);
  EXPECT_EQ(kept.err, "veltrane: output 'b.y4m' exists: add -y to overwrite it\n");
  const Outcome never = run("-n a.y4m B.Y4M", nul(GENERIC_READ), nul(GENERIC_WRITE));
  EXPECT_EQ(never.status, 2u);
  EXPECT_EQ(never.err, "veltrane: output 'B.Y4M' exists: not overwritten (-n)\n");
  EXPECT_EQ(read_file("b.y4m"), "kept");

  const Outcome replaced = run("-y a.y4m b.y4m", nul(GENERIC_READ), nul(GENERIC_WRITE));
  EXPECT_EQ(replaced.status, 0u) << replaced.err;
  EXPECT_EQ(read_file("b.y4m").rfind("YUV4MPEG2 W32 H16", 0), 0u);
  for (const char* args : {"-n a.y4m NUL", "-n a.y4m c.y4m"}) {
    const Outcome written = run(args, nul(GENERIC_READ), nul(GENERIC_WRITE));
    EXPECT_EQ(written.status, 0u) << args << ": " << written.err;
  }
  EXPECT_EQ(read_file("c.y4m").rfind("YUV4MPEG2 W32 H16", 0), 0u);
}

// A pipe whose reader has gone ends the run without a message, with SIGPIPE's status as a shell
// would report it (128 + 13), video and text alike.
TEST_F(WindowsEndToEnd, AReaderThatGoesAwayEndsTheRunQuietly) {
  write_file("a.y4m", small_clip());
  for (const char* args : {"a.y4m -", "--version"}) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, &inherited, 0));
    CloseHandle(reader);
    const Outcome result = run(args, nul(GENERIC_READ), writer);
    EXPECT_EQ(result.status, 141u) << args;
    EXPECT_EQ(result.err, "") << args;
  }
}

// Text that cannot be written is reported, not lost.
TEST_F(WindowsEndToEnd, TextThatCannotBeWrittenIsReported) {
  write_file("read-only.txt", "");
  const Outcome result = run("--version", nul(GENERIC_READ), reading("read-only.txt"));
  EXPECT_EQ(result.status, 3u);
  EXPECT_EQ(result.err.rfind("veltrane: cannot write to standard output: ", 0), 0u) << result.err;
}

// Text that goes to a file or pipe stays UTF-8, as on Linux: the plug-in's Japanese trackbar labels
// and its version. (On a console the program writes UTF-16 instead; Wine gives these tests no console.)
TEST_F(WindowsEndToEnd, RedirectedTextIsUtf8) {
  const Outcome info = run("--info", nul(GENERIC_READ), open_handle(path("info.txt"), GENERIC_WRITE, CREATE_ALWAYS));
  EXPECT_EQ(info.status, 0u) << info.err;
  const std::string info_text = read_file("info.txt");
  EXPECT_NE(info_text.find("trackbar 1: 2D\xe3\x81\x97\xe3\x81\x8d\xe3\x81\x84, 0..100, default 50"), std::string::npos)
      << info_text;
  EXPECT_NE(info_text.find("trackbar 2: 3D\xe3\x81\x97\xe3\x81\x8d\xe3\x81\x84,"), std::string::npos) << info_text;

  const Outcome version = run("-V", nul(GENERIC_READ), open_handle(path("version.txt"), GENERIC_WRITE, CREATE_ALWAYS));
  EXPECT_EQ(version.status, 0u) << version.err;
  std::string version_text;
  for (char ch : read_file("version.txt")) {
    if (ch != '\r') version_text += ch;  // text goes out with Windows line ends
  }
  EXPECT_EQ(version_text.rfind("veltrane ", 0), 0u) << version_text;
  EXPECT_NE(version_text.find("\nplug-in: Quillmere, version 0.01\xce\xb1"
                              "1 by Tarvo\n"),
            std::string::npos)
      << version_text;
}

// --progress with standard error in a file: the summary line at the end, and no carriage return.
TEST_F(WindowsEndToEnd, ProgressOptionEndsWithASummary) {
  write_file("a.y4m", small_clip());
  for (const char* args : {"-y --plugin-output --progress a.y4m out.y4m", "-y --plugin-output --progress - out.y4m"}) {
    const Outcome result = run(args, reading("a.y4m"), nul(GENERIC_WRITE));
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(result.err.rfind("veltrane: 3 frames in ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("% of luma samples replaced\n"), std::string::npos) << result.err;
    const std::string raw_err = read_file("err.txt");
    EXPECT_EQ(raw_err.find('\r'), raw_err.size() - 2) << "a carriage return within the line";
  }
}

// veltrane.exe runs Veltrane.auf on one thread with the DLL's own kernels, has no AVX2 engine and
// no libpng: its --help and --info offer none of that, and what they offer it takes.
TEST_F(WindowsEndToEnd, HelpAndInfoOfferWhatTheExeDoes) {
  const auto text_of = [&](const std::string& args, const std::string& file) {
    const Outcome result = run(args, nul(GENERIC_READ), open_handle(path(file), GENERIC_WRITE, CREATE_ALWAYS));
    EXPECT_EQ(result.status, 0u) << args << ": " << result.err;
    std::string text;
    for (char ch : read_file(file)) {
      if (ch != '\r') text += ch;
    }
    return text;
  };
  const std::string help = text_of("--help", "help.txt");
  ASSERT_EQ(help.rfind("Usage: veltrane ", 0), 0u) << help;
  for (const char* absent : {"one per processor", "avx2", "AVX2", "--engine", "--demo", "--threads N"}) {
    EXPECT_EQ(help.find(absent), std::string::npos) << absent << " in:\n" << help;
  }
  EXPECT_NE(help.find("\n  --threads 1 "), std::string::npos) << help;
  EXPECT_NE(help.find("\n  --kernels NAME    auto (default)"), std::string::npos) << help;

  const std::string info = text_of("--info", "info.txt");
  EXPECT_NE(info.find("\nthreads: 1 ("), std::string::npos) << info;
  EXPECT_EQ(info.find("avx2"), std::string::npos) << info;
  // What the help shows is taken; more threads, which it does not show, are not.
  for (const char* args : {"--threads 1 --info", "--kernels auto --info"}) {
    text_of(args, "taken.txt");
  }
  const Outcome more = run("--threads 2 --info", nul(GENERIC_READ), nul(GENERIC_WRITE));
  EXPECT_EQ(more.status, 2u) << more.err;
  const Outcome engine = run("--engine sse --info", nul(GENERIC_READ), nul(GENERIC_WRITE));
  EXPECT_EQ(engine.status, 2u);
  EXPECT_EQ(engine.err, "veltrane: --engine is gone: use --kernels sse\n");
}

// Without Veltrane.auf beside it, veltrane.exe names the file it looked for.
TEST_F(WindowsEndToEnd, AMissingPluginIsNamed) {
  fs::create_directories(dir_ / "alone");
  fs::copy_file(TOOL, dir_ / "alone" / "veltrane.exe");
  const std::string program = path("alone\\veltrane.exe");
  for (const char* args : {"--info", "a.y4m out.y4m", "--version"}) {
    write_file("a.y4m", small_clip());
    const Outcome result = run(args, nul(GENERIC_READ), nul(GENERIC_WRITE), program);
    EXPECT_EQ(result.status, 3u) << args;
    EXPECT_EQ(result.err, "veltrane: cannot find the plug-in '" + path("alone\\Veltrane.auf") +
                              "': veltrane.exe needs Veltrane.auf in its own folder\n")
        << args;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.y4m"));
}

}  // namespace
