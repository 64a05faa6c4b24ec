// The program itself, as a user runs it: a small YUV4MPEG2 clip and a set of options drawn from the
// input bytes, run by the tool's own main (tool/main.cpp, linked in under another name) over files and
// pipes, every run checked against the plain run of the same clip.
//
// The input's first bytes choose the clip (format, size, frames, range, how often its frames repeat,
// dots over them, a cut in the last frame) and the options (threads, --max-change N, 255 or auto with its window,
// --show, --stats, the input as a file or a pipe); the rest are its samples, repeated as needed.
// What must hold, from the command line's outside facts alone:
// - the plain run (--threads 1, the plug-in) writes the header and every frame the input holds whole,
//   and exits 1 where the last one is cut, 0 otherwise;
// - the threaded run at 2-4 threads writes the same bytes, with the same exit status;
// - with the options, the exit status is the plain one and the frames are as many. The luma written
//   is the plain run's capped by --max-change (255 caps nothing), every other byte the input's;
//   --max-change auto (caps by block, and the still-area stage) writes the same from a file as from
//   a pipe; --show mask is white exactly where the filter replaced a sample (so wherever the
//   written luma differs from the input) and --stats counts as many; --show changes is mid grey
//   wherever the written luma is the input's; --show side-by-side holds the input and the written
//   luma side by side; --stats counts the frames, the samples and the moves of the written luma.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/fuzz/fuzz_check.h"

int veltrane_main(int argc, char** argv);

namespace {

struct Format {
  const char* tag;
  int bits;
  int chroma_x_shift;
  int chroma_y_shift;
  bool chroma;
};

constexpr Format FORMATS[] = {
    {"420jpeg", 8, 1, 1, true}, {"411", 8, 2, 0, true},     {"422", 8, 1, 0, true},
    {"444", 8, 0, 0, true},     {"mono", 8, 0, 0, false},   {"420p10", 10, 1, 1, true},
    {"422p12", 12, 1, 0, true}, {"444p16", 16, 0, 0, true}, {"mono10", 10, 0, 0, false},
};
constexpr int FORMAT_COUNT = sizeof(FORMATS) / sizeof(FORMATS[0]);

enum class Show { none, changes, mask, side_by_side };
constexpr const char* SHOW_NAMES[] = {nullptr, "changes", "mask", "side-by-side"};

struct Run {
  // The clip
  Format format{};
  int width = 1;
  int height = 1;
  int frames = 1;
  bool full_range = false;
  int cut = 0;  // bytes missing from the last frame; 0 for a whole one
  // The options of the run checked against the plain one
  int threads = 2;                // of the threaded run
  int option_threads = 1;         // of the run with the options
  std::optional<int> max_change;  // levels; none for no cap
  bool max_change_auto = false;
  int measured_frames = 4;
  Show show = Show::none;
  bool stats = false;
  bool pipe = false;
};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int next() { return at_ < size_ ? data_[at_++] : 0; }
  const uint8_t* rest() const { return data_ + at_; }
  size_t rest_size() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

int bytes_per_sample(const Format& f) { return f.bits > 8 ? 2 : 1; }
int luma_samples(const Run& r) { return r.width * r.height; }
int chroma_samples(const Run& r) {
  if (!r.format.chroma) return 0;
  const int w = (r.width + (1 << r.format.chroma_x_shift) - 1) >> r.format.chroma_x_shift;
  const int h = (r.height + (1 << r.format.chroma_y_shift) - 1) >> r.format.chroma_y_shift;
  return 2 * w * h;
}
size_t frame_bytes(const Run& r) { return size_t(luma_samples(r) + chroma_samples(r)) * bytes_per_sample(r.format); }
int highest(const Format& f) { return (1 << f.bits) - 1; }
int steps_per_level(const Format& f) { return 1 << (f.bits - 8); }

std::string header_line(const Run& r, int width) {
  return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(r.height) + " F25:1 Ip A1:1 C" + r.format.tag +
         (r.full_range ? " XCOLORRANGE=FULL" : "") + "\n";
}

// How the frames of the clip are made from the samples given.
struct Pictures {
  int period = 1;           // frame f holds the samples of frame f modulo the period: parts hold still
  bool over_range = false;  // two-byte samples keep bits above the depth
  int dots = 0;             // levels of dot crawl over the luma, its phase reversed every frame
};

// The dot crawl on luma sample (x, y) of frame f: the colour subcarrier's pattern, 227.5 cycles per
// 858-sample line, a period of four rows down, its phase reversed from frame to frame.
int dot(int levels, int x, int y, int f) {
  const double pi = 3.14159265358979;
  return static_cast<int>(std::lround(levels * std::cos(2 * pi * (227.5 / 858 * x - 0.25 * y + 0.5 * f))));
}

std::string make_clip(const Run& r, const Pictures& p, const uint8_t* samples, size_t size) {
  std::string clip = header_line(r, r.width);
  const size_t bytes = frame_bytes(r);
  const int per_sample = bytes_per_sample(r.format);
  for (int f = 0; f < r.frames; ++f) {
    clip += "FRAME\n";
    const size_t start = size_t(f % p.period) * bytes;
    for (size_t i = 0; i < bytes; i += per_sample) {
      int value = size == 0 ? 0 : samples[(start + i) % size];
      if (per_sample == 2) value |= size == 0 ? 0 : samples[(start + i + 1) % size] << 8;
      const size_t sample = i / per_sample;
      if (p.dots != 0 && sample < size_t(luma_samples(r))) {
        const int x = static_cast<int>(sample % r.width);
        const int y = static_cast<int>(sample / r.width);
        value = std::clamp(value + dot(p.dots, x, y, f) * steps_per_level(r.format), 0, highest(r.format));
      }
      if (per_sample == 1) {
        clip += static_cast<char>(value);
        continue;
      }
      if (!p.over_range) value &= highest(r.format);
      clip += static_cast<char>(value & 0xff);
      clip += static_cast<char>(value >> 8);
    }
  }
  clip.resize(clip.size() - size_t(r.cut));
  return clip;
}

Run draw_run(Bytes& in) {
  Run r;
  r.format = FORMATS[in.next() % FORMAT_COUNT];
  // Up to a little more than one block of the dot meter
  r.width = 1 + in.next() % 80;
  r.height = 1 + in.next() % 24;
  r.frames = 1 + in.next() % 16;
  const int flags = in.next();
  r.full_range = flags & 1;
  r.pipe = flags & 2;
  r.stats = flags & 4;
  r.show = static_cast<Show>((flags >> 3) & 3);
  if (flags & 0x20) r.cut = 1 + in.next() % static_cast<int>(frame_bytes(r) + 5);
  const int threads = in.next();
  r.threads = 2 + threads % 3;
  r.option_threads = 1 + (threads >> 2) % 4;
  const int cap = in.next();
  switch (cap % 4) {
    case 1:
      r.max_change = cap / 4 % 12;
      break;
    case 2:
      r.max_change = 255;
      break;
    case 3:
      r.max_change_auto = true;
      r.measured_frames = 4 + cap / 4 % 5;
      r.stats = true;  // it reports the cap chosen
      break;
  }
  return r;
}

// What a run of the program left: its exit status, its standard error and its output file.
struct Outcome {
  int status = -1;
  std::string err;
  std::string output;
};

std::string read_file(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
  }
  return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  fuzz::check(
      file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fclose(file) == 0,
      "cannot write " + path);
}

void remove_work_files();

// The folder of the input and output files, made once per process and removed as it exits.
const std::string& work_dir() {
  static const std::string dir = [] {
    char name[] = "/tmp/veltrane-fuzz-XXXXXX";
    fuzz::check(mkdtemp(name) != nullptr, "cannot make a work folder");
    return std::string(name);
  }();
  // Registered after the folder's name, so that it runs while the name is still there.
  static const bool removed_at_exit = std::atexit(remove_work_files) == 0;
  (void)removed_at_exit;
  return dir;
}

void remove_work_files() {
  for (const char* file : {"/in.y4m", "/out.y4m", ""}) std::remove((work_dir() + file).c_str());
}

// Runs the program on args and the input bytes, its standard error caught: the input as a file, or
// over a pipe fed from another thread.
Outcome run_program(std::vector<std::string> args, const std::string& input, bool pipe_it) {
  const std::string out = work_dir() + "/out.y4m";
  std::remove(out.c_str());
  int pipe_ends[2] = {-1, -1};
  std::thread feeder;
  if (pipe_it) {
    fuzz::check(pipe(pipe_ends) == 0, "no pipe");
    args.push_back("/dev/fd/" + std::to_string(pipe_ends[0]));
    feeder = std::thread([&] {
      size_t at = 0;
      while (at < input.size()) {
        const ssize_t wrote = write(pipe_ends[1], input.data() + at, input.size() - at);
        if (wrote <= 0) break;  // the program stopped reading
        at += size_t(wrote);
      }
      close(pipe_ends[1]);
    });
  } else {
    write_file(work_dir() + "/in.y4m", input);
    args.push_back(work_dir() + "/in.y4m");
  }
  args.push_back(out);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("veltrane"));
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const int err_file = memfd_create("stderr", 0);
  fuzz::check(err_file >= 0, "no memfd");
  std::fflush(stderr);
  const int saved_err = dup(2);
  dup2(err_file, 2);
  // The program catches stop requests; between its runs they are libFuzzer's again, so that a Ctrl-C
  // there ends the fuzzing.
  constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction fuzzer_handlers[3];
  for (int i = 0; i < 3; ++i) sigaction(STOP_SIGNALS[i], nullptr, &fuzzer_handlers[i]);
  Outcome outcome;
  outcome.status = veltrane_main(static_cast<int>(argv.size()) - 1, argv.data());
  for (int i = 0; i < 3; ++i) sigaction(STOP_SIGNALS[i], &fuzzer_handlers[i], nullptr);
  std::fflush(stderr);
  dup2(saved_err, 2);
  close(saved_err);
  if (pipe_it) {
    close(pipe_ends[0]);  // the feeder ends on a broken pipe if the program stopped reading
    feeder.join();
  }
  const off_t err_size = lseek(err_file, 0, SEEK_END);
  outcome.err.resize(size_t(err_size));
  fuzz::check(pread(err_file, outcome.err.data(), outcome.err.size(), 0) == err_size, "cannot read standard error");
  close(err_file);
  outcome.output = read_file(out);
  return outcome;
}

std::vector<std::string> option_args(const Run& r, std::optional<int> max_change) {
  std::vector<std::string> args = {"--quiet", "--threads", std::to_string(r.option_threads)};
  if (r.max_change_auto && !max_change) {
    args.insert(args.end(), {"--max-change", "auto", "--measure-frames", std::to_string(r.measured_frames)});
  } else if (max_change) {
    args.insert(args.end(), {"--max-change", std::to_string(*max_change)});
  } else {
    args.push_back("--plugin-output");
  }
  if (r.show != Show::none) args.insert(args.end(), {"--show", SHOW_NAMES[static_cast<int>(r.show)]});
  if (r.stats) args.push_back("--stats");
  return args;
}

int load(const Run& r, const std::string& frame, size_t sample) {
  if (bytes_per_sample(r.format) == 1) return static_cast<uint8_t>(frame[sample]);
  return static_cast<uint8_t>(frame[2 * sample]) | static_cast<uint8_t>(frame[2 * sample + 1]) << 8;
}

// The frames of a stream the program wrote: after the header line, "FRAME\n" and `bytes` each.
std::vector<std::string> frames_of(const std::string& stream, const std::string& header, size_t bytes,
                                   const std::string& which) {
  fuzz::check(stream.compare(0, header.size(), header) == 0, which + ": the header is not " + header);
  std::vector<std::string> frames;
  size_t at = header.size();
  while (at < stream.size()) {
    fuzz::check(stream.compare(at, 6, "FRAME\n") == 0, which + ": no FRAME marker at byte " + std::to_string(at));
    fuzz::check(stream.size() - at - 6 >= bytes, which + ": a frame cut short");
    frames.push_back(stream.substr(at + 6, bytes));
    at += 6 + bytes;
  }
  return frames;
}

// A luma sample as written with a cap of max_steps on the plain output's move from the input,
// measured from the input as the filter saw it.
int capped(const Run& r, int stored, int plain, std::optional<int> max_steps) {
  if (!max_steps || plain == stored) return plain;
  const int seen = std::min(stored, highest(r.format));
  const int result = seen + std::clamp(plain - seen, -*max_steps, *max_steps);
  return result == seen ? stored : result;
}

// numerator / denominator in hundredths, halves up: "0.00" for no denominator.
std::string hundredths(int64_t numerator, int64_t denominator) {
  if (denominator <= 0) return "0.00";
  const int64_t value = (numerator * 200 + denominator) / (2 * denominator);
  const std::string fraction = std::to_string(value % 100);
  return std::to_string(value / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
}

struct Recount {
  int64_t frames = 0;
  int64_t moved_steps = 0;
  int largest = 0;
  int64_t classes[5] = {};  // samples moved by 2 levels and more, by class; the first class is the rest
};

void recount_move(const Run& r, int stored, int written, Recount& count) {
  if (written == stored) return;
  const int move = std::abs(written - std::min(stored, highest(r.format)));
  if (move == 0) return;
  count.moved_steps += move;
  count.largest = std::max(count.largest, move);
  const int levels = move / steps_per_level(r.format);
  const int c = levels < 2 ? 0 : levels < 4 ? 1 : levels < 8 ? 2 : levels < 16 ? 3 : 4;
  if (c > 0) ++count.classes[c];
}

// The --stats line for the counts, with `replaced` samples replaced by the filter.
std::string stats_line(const Run& r, const Recount& count, int64_t replaced) {
  const int64_t samples = count.frames * luma_samples(r);
  const int spl = steps_per_level(r.format);
  std::string line = "stats: " + std::to_string(count.frames) + (count.frames == 1 ? " frame, " : " frames, ") +
                     std::to_string(replaced) + " of " + std::to_string(samples) + " luma samples replaced (" +
                     hundredths(100 * replaced, samples) + "%); change in levels: mean " +
                     hundredths(count.moved_steps, replaced * spl) + ", largest " + hundredths(count.largest, spl) +
                     ";";
  const char* names[5] = {"0-1", "2-3", "4-7", "8-15", "16+"};
  int64_t above_first = 0;
  for (int c = 1; c < 5; ++c) above_first += count.classes[c];
  for (int c = 0; c < 5; ++c) {
    const int64_t n = c == 0 ? replaced - above_first : count.classes[c];
    line += std::string(c == 0 ? " " : ", ") + names[c] + ": " + std::to_string(n);
  }
  return line;
}

// The one --stats line of standard error, without its "veltrane: " and its end of line; the replaced
// samples it counts go to replaced.
std::string reported_stats(const std::string& err, int64_t& replaced) {
  const std::string prefix = "veltrane: stats: ";
  const size_t at = err.find(prefix);
  fuzz::check(at != std::string::npos, "no --stats line in: " + err);
  const size_t end = err.find('\n', at);
  const std::string line = err.substr(at + 10, end - at - 10);
  const size_t of = line.find(" frame");
  const size_t after = line.find(", ", of) + 2;
  replaced = std::atoll(line.c_str() + after);
  return line;
}

void check_option_run(const Run& r, const std::string& clip, const std::vector<std::string>& plain_frames,
                      const Outcome& run, std::optional<int> max_change, const std::string& which) {
  const Format& f = r.format;
  const size_t bytes = frame_bytes(r);
  const size_t luma_bytes = size_t(luma_samples(r)) * bytes_per_sample(f);
  const std::vector<std::string> input_frames = frames_of(clip, header_line(r, r.width), bytes, "the input");
  std::optional<int> max_steps;
  if (max_change && *max_change < 255) max_steps = *max_change * steps_per_level(f);

  std::string header = header_line(r, r.width);
  size_t shown_bytes = bytes;
  int shown_width = r.width;
  if (r.show == Show::side_by_side) {
    shown_width = 2 * ((((r.width - 1) >> f.chroma_x_shift) + 1) << f.chroma_x_shift);
    header = header_line(r, shown_width);
    Run shown = r;
    shown.width = shown_width;
    shown_bytes = frame_bytes(shown);
  }
  const std::vector<std::string> written = frames_of(run.output, header, shown_bytes, which);
  fuzz::check(written.size() == plain_frames.size(), which + ": " + std::to_string(written.size()) +
                                                         " frames written, the plain run wrote " +
                                                         std::to_string(plain_frames.size()));
  const int white = r.full_range ? highest(f) : 235 * steps_per_level(f);
  const int black = r.full_range ? 0 : 16 * steps_per_level(f);
  const int grey = 128 * steps_per_level(f);
  Recount count;
  int64_t white_samples = 0;
  for (size_t n = 0; n < written.size(); ++n) {
    const std::string& in = input_frames[n];
    const std::string& out = written[n];
    const std::string at = which + ", frame " + std::to_string(n + 1) + ", sample ";
    ++count.frames;
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        const size_t i = size_t(y) * r.width + x;
        const int stored = load(r, in, i);
        const int expected = capped(r, stored, load(r, plain_frames[n], i), max_steps);
        recount_move(r, stored, expected, count);
        const std::string where = at + std::to_string(i);
        switch (r.show) {
          case Show::none:
            fuzz::check(load(r, out, i) == expected, where + ": luma is not the plain run's, capped");
            break;
          case Show::mask: {
            const int shown = load(r, out, i);
            fuzz::check(shown == white || shown == black, where + ": mask neither black nor white");
            white_samples += shown == white;
            if (expected != stored) fuzz::check(shown == white, where + ": changed, yet black in the mask");
            break;
          }
          case Show::changes:
            if (expected == stored) fuzz::check(load(r, out, i) == grey, where + ": unchanged, yet not grey");
            break;
          case Show::side_by_side: {
            const size_t row = size_t(y) * shown_width;
            fuzz::check(load(r, out, row + x) == stored, where + ": the left half is not the input");
            fuzz::check(load(r, out, row + shown_width / 2 + x) == expected,
                        where + ": the right half is not the output");
            break;
          }
        }
      }
    }
    if (r.show == Show::none) {
      fuzz::check(out.compare(luma_bytes, std::string::npos, in, luma_bytes, std::string::npos) == 0,
                  which + ", frame " + std::to_string(n + 1) + ": chroma changed");
    }
  }
  if (r.stats) {
    int64_t replaced = 0;
    const std::string line = reported_stats(run.err, replaced);
    if (r.show == Show::mask) fuzz::check(replaced == white_samples, which + ": --stats and the mask disagree");
    const std::string expected = stats_line(r, count, replaced);
    // With --max-change auto the line goes on with what was measured.
    const bool agrees = line == expected || (r.max_change_auto && line.rfind(expected + "; ", 0) == 0);
    fuzz::check(agrees, which + ": " + line + ", recounted: " + expected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  const Run r = draw_run(in);
  const int pictures = in.next();
  const std::string clip =
      make_clip(r, Pictures{pictures % 4 == 0 ? r.frames : pictures % 4, (pictures & 4) != 0, pictures >> 3 & 7},
                in.rest(), in.rest_size());
  const int whole_frames = r.cut == 0 ? r.frames : r.frames - 1;
  const int expected_status = r.cut == 0 ? 0 : 1;

  const Outcome plain = run_program({"--quiet", "--plugin-output", "--threads", "1"}, clip, false);
  fuzz::check(plain.status == expected_status,
              "the plain run ends with " + std::to_string(plain.status) + ": " + plain.err);
  const std::vector<std::string> plain_frames =
      frames_of(plain.output, header_line(r, r.width), frame_bytes(r), "the plain run");
  fuzz::check(static_cast<int>(plain_frames.size()) == whole_frames,
              "the plain run wrote " + std::to_string(plain_frames.size()) + " of " + std::to_string(whole_frames) +
                  " whole frames");

  const Outcome threaded =
      run_program({"--quiet", "--plugin-output", "--threads", std::to_string(r.threads)}, clip, false);
  fuzz::check(threaded.status == plain.status,
              "the threaded run ends with " + std::to_string(threaded.status) + ": " + threaded.err);
  fuzz::check(threaded.output == plain.output, "the threaded run's output is not the plain one");

  // A clip cut in its last frame gives what the clip of its whole frames gives, and then exit 1; the
  // run over the whole frames, which ends well and so reports its --stats, is then the one checked.
  const std::string whole = clip.substr(0, header_line(r, r.width).size() + whole_frames * (6 + frame_bytes(r)));
  Outcome optioned = run_program(option_args(r, r.max_change), clip, r.pipe);
  if (r.cut != 0) {
    const Outcome whole_run = run_program(option_args(r, r.max_change), whole, false);
    fuzz::check(optioned.status == 1, "the run with options over a cut clip ends with " +
                                          std::to_string(optioned.status) + ": " + optioned.err);
    fuzz::check(optioned.output == whole_run.output,
                "the run with options over a cut clip writes other than over its whole frames (" +
                    std::to_string(optioned.output.size()) + " bytes, not " + std::to_string(whole_run.output.size()) +
                    "): " + optioned.err);
    optioned = whole_run;
  }
  fuzz::check(optioned.status == 0,
              "the run with options ends with " + std::to_string(optioned.status) + ": " + optioned.err);
  if (r.max_change_auto) {
    // Caps by block and the still-area stage: the same bytes from a file as from a pipe, and frames
    // of the input's size, whatever the caps chose.
    const Outcome other_way = run_program(option_args(r, std::nullopt), whole, !r.pipe);
    fuzz::check(other_way.status == 0 && other_way.output == optioned.output,
                "--max-change auto writes otherwise from a file than from a pipe: " + other_way.err);
    if (r.show == Show::none) {
      frames_of(optioned.output, header_line(r, r.width), frame_bytes(r), "--max-change auto");
    }
    return 0;
  }
  check_option_run(r, whole, plain_frames, optioned, r.max_change, "the run with options");
  return 0;
}
