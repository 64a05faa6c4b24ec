// make quality: real footage through the composite model (composite_model.h), each decoded clip
// filtered by every setting under test, scored against the same decode without chroma, as one
// Markdown report (docs/QUALITY.md says what it shows).
//
// veltrane_quality --tool PATH --ffmpeg PATH [--footage DIR] [--out DIR] [--frames N] [--jobs N] [--keep]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "clip_files.h"
#include "composite_model.h"
#include "scores.h"
#include "tool/measure/dot_meter.h"

namespace quality {
namespace {

constexpr int32_t WIDTH = 720;
constexpr int32_t HEIGHT = 480;

struct Footage {
  const char* name;
  const char* file;
  double start_seconds;
  bool crop;  // crop to 720x480 (the film excerpt is 720 wide already) rather than scale
};

// The sample videos of Debian's opencv-doc: a street scene, an animated film excerpt, a tree. The
// meter's constants were chosen on the first part of each; the later parts check them on frames
// they were not chosen on.
const Footage TUNING[] = {
    {"street", "vtest.avi", 0, false},
    {"film", "Megamind.avi", 2, true},
    {"tree", "tree.avi", 0, false},
};
const Footage CHECK[] = {
    {"street later", "vtest.avi", 40, false},
    {"film later", "Megamind.avi", 7, true},
    {"tree later", "tree.avi", 15, false},
};

const Decoder DECODERS[] = {Decoder::deep_notch, Decoder::notch, Decoder::low_pass};

enum class Kind { nothing, tool, ffmpeg, automatic };

struct Setting {
  std::string name;
  Kind kind;
  std::string args;         // the tool's options, or ffmpeg's filter
  bool fixed_tool = false;  // one of the tool's fixed settings, among which the best is sought
};

std::vector<Setting> settings() {
  std::vector<Setting> s;
  s.push_back({"nothing", Kind::nothing, "", false});
  s.push_back({"default (50/50)", Kind::tool, "", true});
  const std::pair<int, int> thresholds[] = {{50, 50}, {20, 20}, {30, 70}};
  const int caps[] = {1, 2, 3, 4, 6, 8, 12, 16};
  for (auto [th2d, th3d] : thresholds) {
    const std::string th = "--th2d " + std::to_string(th2d) + " --th3d " + std::to_string(th3d);
    const std::string label = std::to_string(th2d) + "/" + std::to_string(th3d);
    if (th2d != 50 || th3d != 50) s.push_back({label, Kind::tool, th, true});
    for (int cap : caps) {
      s.push_back(
          {label + " cap " + std::to_string(cap), Kind::tool, th + " --max-change " + std::to_string(cap), true});
    }
  }
  s.push_back({"auto (50/50)", Kind::automatic, "", false});
  s.push_back({"auto, 20/20", Kind::automatic, "--th2d 20 --th3d 20", false});
  s.push_back({"auto, 30/70", Kind::automatic, "--th2d 30 --th3d 70", false});
  s.push_back({"dedot default", Kind::ffmpeg, "dedot", false});
  s.push_back({"dedot luma, lt=tl=0.04", Kind::ffmpeg, "dedot=m=dotcrawl:lt=0.04:tl=0.04", false});
  s.push_back({"dedot luma, lt=tl=0.15", Kind::ffmpeg, "dedot=m=dotcrawl:lt=0.15:tl=0.15", false});
  s.push_back({"dedot luma, lt=tl=0.3", Kind::ffmpeg, "dedot=m=dotcrawl:lt=0.3:tl=0.3", false});
  return s;
}

struct Options {
  std::string tool;
  std::string ffmpeg = "ffmpeg";
  std::string footage = "/usr/share/doc/opencv-doc/examples/data";
  std::string out = "out/quality";
  int32_t frames = 60;
  int32_t jobs = 4;
  bool keep = false;  // keep each set's reference and dotted clip, to look at
};

struct SetResult {
  std::string name;
  double dot_rms = 0;                   // levels, of dotted - reference
  tool::DotMeasurement measured;        // on the dotted clip
  tool::DotMeasurement measured_clean;  // on the reference
  std::vector<Score> scores;            // per setting
  std::vector<double> clean_moved;      // per setting, on the reference
};

void measure_clip(const Clip& clip, tool::DotMeasurement* measurement) {
  tool::DotMeter meter(clip.width, clip.height);
  for (const auto& luma : clip.luma) meter.add_frame(luma.data(), clip.width);
  meter.finish();
  *measurement = meter.result();
}

// Filters `input` into `output` with the setting; false for "leave it alone".
bool filter(const Options& o, const Setting& s, const std::string& input, const std::string& output) {
  std::string command;
  switch (s.kind) {
    case Kind::nothing:
      return false;
    case Kind::automatic:
      command = quoted(o.tool) + " --quiet -y --threads 1 --max-change auto " + s.args + " " + quoted(input) + " " +
                quoted(output);
      break;
    case Kind::tool:
      // Without a cap the plug-in's own output, which the tool gives only when asked.
      command = quoted(o.tool) + " --quiet -y --threads 1 " +
                (s.args.find("--max-change") == std::string::npos ? "--plugin-output " : "") + s.args + " " +
                quoted(input) + " " + quoted(output);
      break;
    case Kind::ffmpeg:
      command = quoted(o.ffmpeg) + " -nostdin -v error -threads 1 -i " + quoted(input) + " -vf " + s.args +
                " -f yuv4mpegpipe -y " + quoted(output);
      break;
  }
  if (!run(command)) throw std::runtime_error("failed: " + command);
  return true;
}

SetResult run_set(const Options& o, const std::string& name, const Clip& reference, const Clip& dotted,
                  const std::vector<Setting>& all) {
  SetResult r;
  r.name = name;
  double squared = 0;
  size_t samples = 0;
  for (size_t f = 0; f < dotted.luma.size(); ++f) {
    for (size_t i = 0; i < dotted.luma[f].size(); ++i) {
      const double d = double{dotted.luma[f][i]} - reference.luma[f][i];
      squared += d * d;
    }
    samples += dotted.luma[f].size();
  }
  r.dot_rms = std::sqrt(squared / static_cast<double>(samples));
  // What --max-change auto finds, shown beside the table (the tool measures the same frames itself).
  measure_clip(dotted, &r.measured);
  measure_clip(reference, &r.measured_clean);

  const std::string dir = o.out + "/" + name;
  std::filesystem::create_directories(dir);
  const std::string reference_path = dir + "/reference.y4m";
  const std::string dotted_path = dir + "/dotted.y4m";
  write_y4m(reference_path, reference);
  write_y4m(dotted_path, dotted);

  r.scores.resize(all.size());
  r.clean_moved.resize(all.size());
  std::atomic<size_t> next{0};
  std::mutex failure_lock;
  std::string failure;
  auto worker = [&]() {
    for (size_t i; (i = next++) < all.size();) {
      try {
        const std::string out_dotted = dir + "/out-" + std::to_string(i) + ".y4m";
        const std::string out_clean = dir + "/clean-" + std::to_string(i) + ".y4m";
        const bool filtered = filter(o, all[i], dotted_path, out_dotted);
        r.scores[i] = score(reference, dotted, filtered ? read_y4m(out_dotted) : dotted);
        const bool clean_filtered = filter(o, all[i], reference_path, out_clean);
        r.clean_moved[i] = clean_filtered ? share_moved(reference, read_y4m(out_clean)) : 0;
        std::filesystem::remove(out_dotted);
        std::filesystem::remove(out_clean);
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> hold(failure_lock);
        failure = e.what();
      }
    }
  };
  std::vector<std::thread> pool;
  for (int32_t j = 0; j < o.jobs; ++j) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  if (!failure.empty()) throw std::runtime_error(failure);
  if (!o.keep) {
    std::filesystem::remove(reference_path);
    std::filesystem::remove(dotted_path);
  }
  return r;
}

std::string fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string levels(int32_t hundredths) { return fixed(hundredths / 100.0, 2); }

void write_report(std::ostream& out, const Options& o, const std::vector<Setting>& all,
                  const std::vector<SetResult>& sets) {
  const size_t n = sets.size();
  auto header = [&](const char* first) {
    out << "| " << first << " |";
    for (const auto& s : sets) out << " " << s.name << " |";
    out << "\n|---|";
    for (size_t i = 0; i < n; ++i) out << "---:|";
    out << "\n";
  };

  out << "Clips of " << o.frames << " frames, " << WIDTH << "x" << HEIGHT << ", 8-bit 4:2:0.\n\n";
  out << "### The sets\n\n";
  header("");
  out << "| dots, rms of dotted - reference (levels) |";
  for (const auto& s : sets) out << " " << fixed(s.dot_rms, 2) << " |";
  out << "\n| measured amplitude (levels) |";
  for (const auto& s : sets) out << " " << levels(s.measured.amplitude_hundredths) << " |";
  out << "\n| still share used (%) |";
  for (const auto& s : sets) out << " " << fixed(s.measured.still_share_basis_points / 100.0, 1) << " |";
  out << "\n| cap chosen by auto |";
  for (const auto& s : sets) out << " " << (s.measured.cap_hundredths + 50) / 100 << " |";
  out << "\n| measured on the clean clip (levels, cap) |";
  for (const auto& s : sets) {
    out << " " << levels(s.measured_clean.amplitude_hundredths) << ", " << (s.measured_clean.cap_hundredths + 50) / 100
        << " |";
  }
  out << "\n\n";

  // The best fixed setting of the tool: the highest mean PSNR over the sets.
  std::vector<double> mean(all.size(), 0), worst_gain(all.size(), 1e9), most_moved(all.size(), 0);
  for (size_t i = 0; i < all.size(); ++i) {
    for (const auto& s : sets) {
      mean[i] += s.scores[i].psnr_db / static_cast<double>(n);
      worst_gain[i] = std::min(worst_gain[i], s.scores[i].psnr_db - s.scores[0].psnr_db);
      most_moved[i] = std::max(most_moved[i], s.clean_moved[i]);
    }
  }
  size_t best = 1;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].fixed_tool && mean[i] > mean[best]) best = i;
  }

  out << "### PSNR of luma against the decode without chroma (dB)\n\n";
  out << "| setting |";
  for (const auto& s : sets) out << " " << s.name << " |";
  out << " mean | worst against nothing | clean samples moved, most (%) |\n|---|";
  for (size_t i = 0; i < n; ++i) out << "---:|";
  out << "---:|---:|---:|\n";
  for (size_t i = 0; i < all.size(); ++i) {
    const bool mark = i == best || all[i].kind == Kind::automatic;
    out << "| " << (mark ? "**" : "") << all[i].name << (mark ? "**" : "") << " |";
    for (const auto& s : sets) out << " " << fixed(s.scores[i].psnr_db, 2) << " |";
    out << " " << fixed(mean[i], 2) << " | " << (i == 0 ? "" : fixed(worst_gain[i], 2)) << " | "
        << fixed(100 * most_moved[i], 3) << " |\n";
  }
  out << "\nBest fixed setting of the tool on average: " << all[best].name << ", mean " << fixed(mean[best], 2)
      << " dB.\n\n";

  out << "### The dot band's energy left (% of the input's)\n\n";
  header("setting");
  for (size_t i = 0; i < all.size(); ++i) {
    out << "| " << all[i].name << " |";
    for (const auto& s : sets) out << " " << fixed(100 * s.scores[i].dot_energy_left, 1) << " |";
    out << "\n";
  }
  out << "\n### Clean samples moved (% of the luma samples of the decode without chroma)\n\n";
  header("setting");
  for (size_t i = 1; i < all.size(); ++i) {
    out << "| " << all[i].name << " |";
    for (const auto& s : sets) out << " " << fixed(100 * s.clean_moved[i], 3) << " |";
    out << "\n";
  }

  out << "\n### Targets\n\n";
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].kind != Kind::automatic) continue;
    const bool as_good = mean[i] >= mean[best];
    const bool never_below = worst_gain[i] >= 0;
    const bool clean = most_moved[i] <= 0.001;
    out << "- " << all[i].name << ": mean " << fixed(mean[i], 2) << " dB against the best fixed setting's "
        << fixed(mean[best], 2) << " (" << (as_good ? "holds" : "misses") << "); worst against nothing "
        << fixed(worst_gain[i], 2) << " dB (" << (never_below ? "holds" : "misses") << "); clean samples moved at most "
        << fixed(100 * most_moved[i], 3) << "% (" << (clean ? "holds" : "misses") << ")\n";
  }
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--keep") {
      o.keep = true;
      --i;
      continue;
    }
    if (i + 1 == argc) throw std::runtime_error(key + " needs a value");
    const std::string value = argv[i + 1];
    if (key == "--tool")
      o.tool = value;
    else if (key == "--ffmpeg")
      o.ffmpeg = value;
    else if (key == "--footage")
      o.footage = value;
    else if (key == "--out")
      o.out = value;
    else if (key == "--frames")
      o.frames = std::atoi(value.c_str());
    else if (key == "--jobs")
      o.jobs = std::max(1, std::atoi(value.c_str()));
    else
      throw std::runtime_error("unknown option " + key);
  }
  if (o.tool.empty()) throw std::runtime_error("--tool PATH is needed");
  return o;
}

}  // namespace
}  // namespace quality

namespace quality {
namespace {

std::vector<SetResult> run_group(const Options& o, const std::vector<Setting>& all, const Footage* begin,
                                 const Footage* end) {
  std::vector<SetResult> results;
  for (const Footage* footage = begin; footage != end; ++footage) {
    const std::vector<RgbFrame> frames = read_footage(o.ffmpeg, o.footage + "/" + footage->file, footage->start_seconds,
                                                      footage->crop, WIDTH, HEIGHT, o.frames);
    std::vector<YuvPlanes> planes;
    Clip chroma;
    for (const RgbFrame& f : frames) {
      planes.push_back(to_yuv(f));
      low_pass_chroma(planes.back());
      std::vector<uint8_t> cb, cr;
      chroma_420(f, cb, cr);
      chroma.cb.push_back(std::move(cb));
      chroma.cr.push_back(std::move(cr));
    }
    for (Decoder d : DECODERS) {
      Clip reference = chroma, dotted = chroma;
      reference.width = dotted.width = WIDTH;
      reference.height = dotted.height = HEIGHT;
      for (size_t f = 0; f < planes.size(); ++f) {
        reference.luma.push_back(to_samples(decode(d, planes[f].y, WIDTH)));
        dotted.luma.push_back(to_samples(decode(d, composite(planes[f], static_cast<int64_t>(f)), WIDTH)));
      }
      const std::string name = std::string(footage->name) + ", " + decoder_name(d);
      std::cerr << "quality: " << name << "\n";
      std::string dir_name = std::string(footage->name) + "-" + decoder_name(d);
      std::replace(dir_name.begin(), dir_name.end(), ' ', '-');
      SetResult r = run_set(o, dir_name, reference, dotted, all);
      r.name = name;
      results.push_back(std::move(r));
    }
  }
  return results;
}

}  // namespace
}  // namespace quality

int main(int argc, char** argv) {
  using namespace quality;
  try {
    const Options o = parse(argc, argv);
    const std::vector<Setting> all = settings();
    const std::vector<SetResult> tuning = run_group(o, all, std::begin(TUNING), std::end(TUNING));
    const std::vector<SetResult> check = run_group(o, all, std::begin(CHECK), std::end(CHECK));
    std::ostringstream text;
    text << "## The sets the meter was tuned on\n\n";
    write_report(text, o, all, tuning);
    text << "\n## The later parts of the same clips, as a check\n\n";
    write_report(text, o, all, check);
    std::ofstream report(o.out + "/quality.md");
    report << text.str();
    std::cout << text.str();
    return report ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "veltrane_quality: " << e.what() << "\n";
    return 1;
  }
}
