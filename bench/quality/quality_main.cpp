// make quality: real footage through the composite model (composite_model.h), each decoded clip
// filtered by every setting under test, scored against the same decode without chroma, as one
// Markdown report (docs/QUALITY.md says what it shows).
//
// veltrane_quality --tool PATH --ffmpeg PATH [--footage DIR] [--out DIR] [--frames N] [--jobs N] [--keep]
//                  [--sets 'PART;PART...']   (only the sets whose name holds one of the parts)
#include <algorithm>
#include <atomic>
#include <cctype>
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
#include "stress_sets.h"
#include "tool/measure/dot_meter.h"

namespace quality {
namespace {

// How a set's picture is made harder (stress_sets.h); `amount` is the stress's own figure.
enum class Stress {
  none,
  pan,                // columns a frame
  still,              // the first frame held
  still_grain,        // the first frame held, with grain of `amount` levels
  grain,              // levels rms
  logo,               // percent of the frame
  letterbox,          // rows at the top and at the bottom
  cut,                // the frame of the cut: a grey scene before, the second footage after
  faint_then_strong,  // the frame from which the chroma is whole; a seventh of it before
};

// One set of clips: footage, how it is sampled and made harder, and the decoders it goes through.
struct SetPlan {
  // Joined with the decoder's name, this is the set's title, the text that --sets is matched
  // against and the source of its directory name. Two plans may share a name, as "street" does, as
  // long as their decoders differ.
  std::string name;
  const char* file;
  double start_seconds;
  bool crop;  // crop to the sampling's size (the film excerpt is 720 wide already) rather than scale
  std::vector<Decoder> decoders;
  Stress stress = Stress::none;
  int32_t amount = 0;
  int32_t frames = 0;  // 0: --frames
  Sampling sampling = BT601;
  // Read just for Stress::cut, so the other plans can leave it null.
  const char* cut_to_file = nullptr;  // Stress::cut: the scene after the cut
  double cut_to_seconds = 0;
};

// The groups of sets, each reported on its own. The meter's constants and the cap's rule were
// chosen on the first two; the others played no part in it.
struct Group {
  const char* heading;
  std::vector<SetPlan> plans;
  bool stress;  // the shorter list of settings and the summary table alone
};

// The line comb is left out of this list; the plans that use it name it themselves.
const Decoder ALL_DECODERS[] = {Decoder::deep_notch, Decoder::notch, Decoder::low_pass};

std::vector<Decoder> all_decoders() { return {std::begin(ALL_DECODERS), std::end(ALL_DECODERS)}; }

// The sample videos of Debian's opencv-doc: a street scene, an animated film excerpt, a tree.
std::vector<Group> groups() {
  const std::vector<Decoder> strong = {Decoder::low_pass};
  const std::vector<Decoder> weak_and_strong = {Decoder::notch, Decoder::low_pass};
  const std::vector<Decoder> comb = {Decoder::line_comb};
  std::vector<Group> g;
  // The last member is false here, so every setting runs on these sets and the group gets the full
  // report before its summary.
  g.push_back({"The sets the meter was tuned on",
               {
                   {"street", "vtest.avi", 0, false, all_decoders()},
                   {"film", "Megamind.avi", 2, true, all_decoders()},
                   {"tree", "tree.avi", 0, false, all_decoders()},
               },
               false});
  // The plans are filled in by position: after the decoders come the stress, its amount, the
  // number of frames, the sampling and the scene after a cut. "Stress::cut, 30, 60" is thus 30
  // frames of the grey street and 30 of the film, and "110, 130" is 110 and 20.
  g.push_back({"Stress sets the meter was tuned on",
               {
                   {"street panning 1 px/frame", "vtest.avi", 0, false, strong, Stress::pan, 1},
                   {"street panning 2 px/frame", "vtest.avi", 0, false, strong, Stress::pan, 2},
                   {"street panning 4 px/frame", "vtest.avi", 0, false, strong, Stress::pan, 4},
                   {"street panning 8 px/frame", "vtest.avi", 0, false, strong, Stress::pan, 8},
                   {"street, grain 2 levels", "vtest.avi", 0, false, strong, Stress::grain, 2},
                   {"street, grain 6 levels", "vtest.avi", 0, false, strong, Stress::grain, 6},
                   {"street, grain 16 levels", "vtest.avi", 0, false, strong, Stress::grain, 16},
                   {"film, dotted logo 2%", "Megamind.avi", 2, true, strong, Stress::logo, 2},
                   {"film, dotted logo 10%", "Megamind.avi", 2, true, strong, Stress::logo, 10},
                   {"film, dotted logo 40%", "Megamind.avi", 2, true, strong, Stress::logo, 40},
                   {"film letterboxed", "Megamind.avi", 2, true, weak_and_strong, Stress::letterbox, 60},
                   {"cut at frame 30, grey street to film", "vtest.avi", 0, false, strong, Stress::cut, 30, 60, BT601,
                    "Megamind.avi", 2},
                   {"cut at frame 110, grey street to film", "vtest.avi", 0, false, strong, Stress::cut, 110, 130,
                    BT601, "Megamind.avi", 2},
                   {"film, faint dots then strong", "Megamind.avi", 2, true, strong, Stress::faint_then_strong, 30},
                   {"film, 2 frames", "Megamind.avi", 2, true, strong, Stress::none, 0, 2},
                   {"film, 3 frames", "Megamind.avi", 2, true, strong, Stress::none, 0, 3},
                   {"street held still", "vtest.avi", 0, false, all_decoders(), Stress::still},
                   {"film held still", "Megamind.avi", 2, true, strong, Stress::still},
                   {"street held still, grain 2 levels", "vtest.avi", 0, false, strong, Stress::still_grain, 2},
               },
               true});
  g.push_back({"The later parts of the same clips, as a check",
               {
                   {"street later", "vtest.avi", 40, false, all_decoders()},
                   {"film later", "Megamind.avi", 7, true, all_decoders()},
                   {"tree later", "tree.avi", 15, false, all_decoders()},
               },
               false});
  // The zeros before SQUARE_PIXELS stand for no amount and for the --frames count; they have to be
  // written out to reach the sampling by position.
  g.push_back(
      {"Stress sets held out, as a check",
       {
           {"tree later panning 3 px/frame", "tree.avi", 15, false, strong, Stress::pan, 3},
           {"film later, grain 10 levels", "Megamind.avi", 7, true, strong, Stress::grain, 10},
           {"tree later, dotted logo 20%", "tree.avi", 15, false, strong, Stress::logo, 20},
           {"street later, 3 frames", "vtest.avi", 40, false, strong, Stress::none, 0, 3},
           {"film later held still", "Megamind.avi", 7, true, weak_and_strong, Stress::still},
           {"tree later held still", "tree.avi", 15, false, strong, Stress::still},
           {"tree later held still, grain 4 levels", "tree.avi", 15, false, weak_and_strong, Stress::still_grain, 4},
           {"street, 640 square pixels", "vtest.avi", 0, false, weak_and_strong, Stress::none, 0, 0, SQUARE_PIXELS},
           {"film later, 640 square pixels", "Megamind.avi", 7, true, strong, Stress::none, 0, 0, SQUARE_PIXELS},
           {"street", "vtest.avi", 0, false, comb},
           {"film", "Megamind.avi", 2, true, comb},
           {"tree later", "tree.avi", 15, false, comb},
       },
       true});
  return g;
}

// Picks how filter builds its command. With nothing no command is run and the input itself is
// scored; automatic is the same tool as tool, but with its cap left to --max-change auto.
enum class Kind { nothing, tool, ffmpeg, automatic };

struct Setting {
  std::string name;
  Kind kind;
  std::string args;         // the tool's options, or ffmpeg's filter
  bool fixed_tool = false;  // one of the tool's fixed settings, among which the best is sought
  bool in_stress = false;   // also run on the stress sets
  bool summary = false;     // a column of the summary table
};

// The order matters to the reports, which index results by position in this list. Entry 0 must be
// "nothing", the baseline of every gain, and entry 1 must be a fixed tool setting that also runs
// on the stress sets, since the searches for the best one start there.
std::vector<Setting> settings() {
  std::vector<Setting> s;
  s.push_back({"nothing", Kind::nothing, "", false, true});
  s.push_back({"default (50/50)", Kind::tool, "", true, true, true});
  const std::pair<int, int> thresholds[] = {{50, 50}, {20, 20}, {30, 70}};
  const int caps[] = {1, 2, 3, 4, 6, 8, 12, 16};
  for (auto [th2d, th3d] : thresholds) {
    const std::string th = "--th2d " + std::to_string(th2d) + " --th3d " + std::to_string(th3d);
    const std::string label = std::to_string(th2d) + "/" + std::to_string(th3d);
    // On the stress sets: every cap of the defaults, and a few of 30/70.
    const bool defaults = th2d == 50 && th3d == 50, other = th2d == 30;
    // The defaults without a cap are already entry 1, so a second entry is made just for 20/20 and
    // 30/70.
    if (!defaults) s.push_back({label, Kind::tool, th, true, other});
    for (int cap : caps) {
      // For 30/70, cap 4 runs on the stress sets and cap 3 does not; for 20/20 none does.
      const bool stress = defaults || (other && (cap == 2 || cap == 4 || cap == 8));
      s.push_back({label + " cap " + std::to_string(cap), Kind::tool, th + " --max-change " + std::to_string(cap), true,
                   stress});
    }
  }
  // write_summary takes the first automatic setting marked for the summary as the one its
  // differences and targets are about, so this entry has to stay ahead of "auto, still off".
  s.push_back({"auto (50/50)", Kind::automatic, "", false, true, true});
  // The still-area stage's part: auto without it, and the plug-in's defaults with it and no cap.
  s.push_back({"auto, still off", Kind::automatic, "--still off", false, true, true});
  // Not marked as a fixed setting, so it gets a column of its own but does not compete for the
  // best cap.
  s.push_back({"default, still on", Kind::tool, "--still on", false, true, true});
  s.push_back({"auto, 20/20", Kind::automatic, "--th2d 20 --th3d 20", false});
  s.push_back({"auto, 30/70", Kind::automatic, "--th2d 30 --th3d 70", false});
  // The summary table prints these names from after their first space, "dedot default" as
  // "default", so each name has to begin with a word that can be dropped.
  s.push_back({"dedot default", Kind::ffmpeg, "dedot", false, true});
  s.push_back({"dedot luma, lt=tl=0.04", Kind::ffmpeg, "dedot=m=dotcrawl:lt=0.04:tl=0.04", false, true});
  s.push_back({"dedot luma, lt=tl=0.15", Kind::ffmpeg, "dedot=m=dotcrawl:lt=0.15:tl=0.15", false, true});
  s.push_back({"dedot luma, lt=tl=0.3", Kind::ffmpeg, "dedot=m=dotcrawl:lt=0.3:tl=0.3", false, true});
  return s;
}

struct Options {
  std::string tool;
  std::string ffmpeg = "ffmpeg";
  std::string footage = "/usr/share/doc/opencv-doc/examples/data";
  std::string out = "out/quality";
  int32_t frames = 60;
  // The number of settings run at once on a set. Each filter command is held to one thread, so
  // this is what sets the load.
  int32_t jobs = 4;
  bool keep = false;  // keep each set's reference and dotted clip, to look at
  // --sets: run only the sets whose name holds one of these parts (separated by ';'); all if none.
  std::vector<std::string> sets;
};

struct SetResult {
  std::string name;
  int32_t frames = 0;
  int64_t samples = 0;                  // luma samples of the clip
  double dot_rms = 0;                   // levels, of dotted - reference
  tool::DotMeasurement measured;        // on the dotted clip
  tool::DotMeasurement measured_clean;  // on the reference
  // This and clean_moved follow the order of settings(), so the same index serves all three.
  std::vector<Score> scores;            // per setting
  std::vector<double> clean_moved;      // per setting, on the reference
};

void measure_clip(const Clip& clip, tool::DotMeasurement* measurement) {
  // Frames must go in by clip order, and finish has to come before the result is read. The rows
  // are packed without padding, so the width also serves as the distance from one row to the next.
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
      // No output file is written in this case; the caller has to use the input in its place.
      return false;
    case Kind::automatic:
      // The options are left unquoted so that the shell splits "--th2d 20 --th3d 20" into four
      // words, while the paths are quoted to stay whole.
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
  // The whole command goes into the message, so that it can be run again by hand.
  if (!run(command)) throw std::runtime_error("failed: " + command);
  return true;
}

// Every setting on the set (a stress set: those marked for it; the others score NaN).
SetResult run_set(const Options& o, const std::string& name, const Clip& reference, const Clip& dotted,
                  const std::vector<Setting>& all, bool stress) {
  SetResult r;
  r.name = name;
  double squared = 0;
  size_t samples = 0;
  for (size_t f = 0; f < dotted.luma.size(); ++f) {
    for (size_t i = 0; i < dotted.luma[f].size(); ++i) {
      // The reference has been through the same decoder, so the detail that the decoder loses is
      // missing from both clips and what differs is the chroma left in the luma. Errors of +3 and
      // -3 do not cancel: both add 9.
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
  // This also makes the output directory above it, which main needs in order to write quality.md.
  std::filesystem::create_directories(dir);
  const std::string reference_path = dir + "/reference.y4m";
  const std::string dotted_path = dir + "/dotted.y4m";
  write_y4m(reference_path, reference);
  write_y4m(dotted_path, dotted);

  // The results are sized before the threads start, so each worker can write its own element
  // without a lock and no element moves. The NaN stays where a setting is skipped on a stress set.
  r.scores.assign(all.size(), Score{NAN, NAN});
  r.clean_moved.assign(all.size(), NAN);
  std::atomic<size_t> next{0};
  std::mutex failure_lock;
  std::string failure;
  auto worker = [&]() {
    // The atomic counter hands each index to exactly one worker, and a worker that finishes early
    // takes the next one. With 4 jobs the first indices taken are 0 to 3, in no fixed order
    // between the threads.
    for (size_t i; (i = next++) < all.size();) {
      if (stress && !all[i].in_stress) continue;
      try {
        // The index in the file names keeps workers that run at the same time from writing over
        // each other's output.
        const std::string out_dotted = dir + "/out-" + std::to_string(i) + ".y4m";
        const std::string out_clean = dir + "/clean-" + std::to_string(i) + ".y4m";
        const bool filtered = filter(o, all[i], dotted_path, out_dotted);
        r.scores[i] = score(reference, dotted, filtered ? read_y4m(out_dotted) : dotted);
        const bool clean_filtered = filter(o, all[i], reference_path, out_clean);
        // The same setting runs on the clip without dots, where there is nothing to remove, so
        // whatever it changes is damage to the picture. Leaving the clip alone moves nothing,
        // hence the 0.
        r.clean_moved[i] = clean_filtered ? share_moved(reference, read_y4m(out_clean)) : 0;
        std::filesystem::remove(out_dotted);
        std::filesystem::remove(out_clean);
      } catch (const std::exception& e) {
        // An exception that left a thread's function would end the whole program, so it is kept as
        // text and thrown again after the join. The other settings still run; if several fail, the
        // last message stored is the one reported.
        std::lock_guard<std::mutex> hold(failure_lock);
        failure = e.what();
      }
    }
  };
  std::vector<std::thread> pool;
  for (int32_t j = 0; j < o.jobs; ++j) pool.emplace_back(worker);
  // The workers use this function's locals by reference, so they must have ended before it returns
  // or throws, and before failure is read without the lock.
  for (auto& t : pool) t.join();
  if (!failure.empty()) throw std::runtime_error(failure);
  // A failed setting has thrown by now, so both input clips are then still there for running the
  // command in the message again.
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

// Takes the meter's whole hundredths: 150 prints as "1.50".
std::string levels(int32_t hundredths) { return fixed(hundredths / 100.0, 2); }

void write_report(std::ostream& out, const Options& o, const std::vector<Setting>& all,
                  const std::vector<SetResult>& sets) {
  // Must not be zero, as the means divide by it; main skips a group that has no results.
  const size_t n = sets.size();
  auto header = [&](const char* first) {
    out << "| " << first << " |";
    for (const auto& s : sets) out << " " << s.name << " |";
    out << "\n|---|";
    for (size_t i = 0; i < n; ++i) out << "---:|";
    out << "\n";
  };

  // The size and the frame count are stated once for the whole group. That holds because the plans
  // of the groups reported here keep the default sampling and the --frames count; a plan with its
  // own would need this line changed.
  out << "Clips of " << o.frames << " frames, 720x480, 8-bit 4:2:0.\n\n";
  out << "### The sets\n\n";
  header("");
  out << "| dots, rms of dotted - reference (levels) |";
  for (const auto& s : sets) out << " " << fixed(s.dot_rms, 2) << " |";
  out << "\n| measured amplitude (levels) |";
  for (const auto& s : sets) out << " " << levels(s.measured.amplitude_hundredths) << " |";
  out << "\n| still share used (%) |";
  for (const auto& s : sets) out << " " << fixed(s.measured.still_share_basis_points / 100.0, 1) << " |";
  out << "\n| cap chosen by auto |";
  // Adding 50 before the division rounds hundredths to the nearest whole level: 349 gives 3 and
  // 350 gives 4.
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
      // This relies on every setting having run on every set: one NaN score would make the
      // setting's mean NaN. Groups of stress sets, which skip settings, therefore do not come
      // through here.
      mean[i] += s.scores[i].psnr_db / static_cast<double>(n);
      // Compared set by set, so one set that a setting makes worse than no filtering shows here
      // even where the mean is good. Gains of 2.0, 0.5 and -0.3 dB give -0.3.
      worst_gain[i] = std::min(worst_gain[i], s.scores[i].psnr_db - s.scores[0].psnr_db);
      most_moved[i] = std::max(most_moved[i], s.clean_moved[i]);
    }
  }
  // Starts at the default setting, because entry 0 is "nothing" and not a setting of the tool. On
  // a tie the earlier entry stays.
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
    // The first row is the baseline itself, so its gain is left blank.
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
  // Starts after "nothing", which moves no samples by definition.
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
    // The figure is a share and not a percentage, so the limit is 0.1% of the samples: 20736 of
    // the 20736000 in a clip of 60 frames at 720x480.
    const bool clean = most_moved[i] <= 0.001;
    out << "- " << all[i].name << ": mean " << fixed(mean[i], 2) << " dB against the best fixed setting's "
        << fixed(mean[best], 2) << " (" << (as_good ? "holds" : "misses") << "); worst against nothing "
        << fixed(worst_gain[i], 2) << " dB (" << (never_below ? "holds" : "misses") << "); clean samples moved at most "
        << fixed(100 * most_moved[i], 3) << "% (" << (clean ? "holds" : "misses") << ")\n";
  }
}

// Per set, in rows: the figures the targets are about. "Best cap" is the best of the tool's fixed
// settings on that set, "dedot best" the best of ffmpeg's dedot settings, both picked knowing the
// answer.
void write_summary(std::ostream& out, const std::vector<Setting>& all, const std::vector<SetResult>& sets,
                   bool stress) {
  std::vector<size_t> columns;
  // Zero means not found yet, which works because entry 0 is "nothing" and cannot be automatic.
  size_t automatic = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].summary) columns.push_back(i);
    if (all[i].summary && all[i].kind == Kind::automatic && automatic == 0) automatic = i;
  }
  // Settings skipped on stress sets hold NaN scores, so the searches below have to pass over them.
  auto ran = [&](size_t i) { return !stress || all[i].in_stress; };
  out << "| set | frames | dots (levels rms) | nothing |";
  for (size_t c : columns) out << " " << all[c].name << " |";
  out << " best cap | dedot best | " << all[automatic].name << " - nothing | - best cap | - dedot best | "
      << "clean samples moved by " << all[automatic].name << " |\n|---|";
  // The nine are the three columns after the set's name and the six after the settings' own; a
  // column added to the header or the rows has to be counted here too.
  for (size_t k = 0; k < columns.size() + 9; ++k) out << "---:|";
  out << "\n";
  double worst_nothing = 1e9, sum_cap = 0, worst_dedot = 1e9, most_moved = 0;
  int dedot_misses = 0;
  for (const SetResult& s : sets) {
    // Entry 1 has run on every set, so the search for the best cap starts from a real score. For
    // dedot, 0 means none yet, and the first one met is taken whatever its score.
    size_t best_cap = 1, best_dedot = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      if (!ran(i)) continue;
      if (all[i].fixed_tool && s.scores[i].psnr_db > s.scores[best_cap].psnr_db) best_cap = i;
      if (all[i].kind == Kind::ffmpeg && (best_dedot == 0 || s.scores[i].psnr_db > s.scores[best_dedot].psnr_db)) {
        best_dedot = i;
      }
    }
    const double a = s.scores[automatic].psnr_db;
    // A positive difference is in auto's favour. With auto at 34.10 dB, nothing at 33.00 and the
    // best cap at 34.25, the row shows 1.10 and -0.15.
    const double to_nothing = a - s.scores[0].psnr_db, to_cap = a - s.scores[best_cap].psnr_db,
                 to_dedot = a - s.scores[best_dedot].psnr_db;
    out << "| " << s.name << " | " << s.frames << " | " << fixed(s.dot_rms, 2) << " | " << fixed(s.scores[0].psnr_db, 2)
        << " |";
    for (size_t c : columns) out << " " << fixed(s.scores[c].psnr_db, 2) << " |";
    out << " " << fixed(s.scores[best_cap].psnr_db, 2) << " (" << all[best_cap].name << ") | "
        << fixed(s.scores[best_dedot].psnr_db, 2) << " ("
        << all[best_dedot].name.substr(all[best_dedot].name.find(' ') + 1) << ") | " << fixed(to_nothing, 2) << " | "
        << fixed(to_cap, 2) << " | " << fixed(to_dedot, 2) << " | "
        << std::llround(s.clean_moved[automatic] * static_cast<double>(s.samples)) << " |\n";
    worst_nothing = std::min(worst_nothing, to_nothing);
    sum_cap += to_cap;
    worst_dedot = std::min(worst_dedot, to_dedot);
    // Adds 1 for each set on which auto scores below the best dedot; an equal score is no miss.
    dedot_misses += to_dedot < 0;
    most_moved = std::max(most_moved, s.clean_moved[automatic] * static_cast<double>(s.samples));
  }
  // Without sets there is no mean to take and the worst figures still hold their starting 1e9.
  if (sets.empty()) return;
  const double mean_cap = sum_cap / static_cast<double>(sets.size());
  // The targets leave some room: a worst gain of -0.03 dB holds and -0.06 misses, and a mean of
  // -0.15 dB against the best cap holds. Against dedot and for moved samples there is none.
  out << "\nTargets for " << all[automatic].name << ": never below nothing (>= -0.05 dB): worst "
      << fixed(worst_nothing, 2) << " (" << (worst_nothing >= -0.05 ? "holds" : "misses")
      << "); within 0.2 dB of the best cap on average: " << fixed(mean_cap, 2) << " ("
      << (mean_cap >= -0.2 ? "holds" : "misses") << "); at or above dedot's best on every set: worst "
      << fixed(worst_dedot, 2) << ", below on " << dedot_misses << " of " << sets.size() << " ("
      << (dedot_misses == 0 ? "holds" : "misses") << "); no clean sample moved: at most " << std::llround(most_moved)
      << " in a clip (" << (most_moved <= 0 ? "holds" : "misses") << ").\n";
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  for (std::string word; std::getline(in, word, ';');) {
    // Empty parts are dropped because an empty word is found in every name: "street;" must not
    // select all the sets.
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--keep") {
      o.keep = true;
      // The loop steps over a key and its value, and --keep has no value, so one step is taken
      // back.
      --i;
      continue;
    }
    if (i + 1 == argc) throw std::runtime_error(key + " needs a value");
    const std::string value = argv[i + 1];
    // At least one job is needed, since without a worker no setting would run and the scores would
    // stay NaN.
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
    else if (key == "--sets")
      o.sets = split_words(value);
    else
      throw std::runtime_error("unknown option " + key);
  }
  if (o.tool.empty()) throw std::runtime_error("--tool PATH is needed");
  return o;
}

bool wanted(const Options& o, const std::string& name) {
  if (o.sets.empty()) return true;
  for (const std::string& word : o.sets) {
    // A plain substring of the full title, case included: "notch" picks both "street, notch" and
    // "street, deep notch", while ", notch" picks just the first.
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

// The plan's frames as R'G'B', made harder as it says.
std::vector<RgbFrame> plan_frames(const Options& o, const SetPlan& p, int32_t frames) {
  const Sampling& sampling = p.sampling;
  auto read = [&](const char* file, double start, bool crop, int32_t width, int32_t count) {
    return read_footage(o.ffmpeg, o.footage + "/" + file, start, crop, width, sampling.height, count);
  };
  std::vector<RgbFrame> rgb;
  switch (p.stress) {
    case Stress::pan:
      // One frame is read wide enough for the whole pan: at 4 columns a frame, 60 frames need 720
      // + 4 * 59 = 956 columns. It is scaled to that width whatever the plan says about cropping.
      return panned(read(p.file, p.start_seconds, false, sampling.width + p.amount * (frames - 1), 1)[0],
                    sampling.width, frames, p.amount);
    case Stress::still:
    case Stress::still_grain:
      // One picture serves for the whole clip. The grain of still_grain is added later, frame by
      // frame in run_group, so that it is not held along with the picture.
      return held(read(p.file, p.start_seconds, p.crop, sampling.width, 1)[0], frames);
    case Stress::cut: {
      // The amount is both the length of the first scene and the number of the first frame after
      // the cut, counting from 0. The two reads together must give the planned number of frames.
      rgb = read(p.file, p.start_seconds, p.crop, sampling.width, p.amount);
      for (RgbFrame& f : rgb) desaturate(f);
      std::vector<RgbFrame> after = read(p.cut_to_file, p.cut_to_seconds, true, sampling.width, frames - p.amount);
      rgb.insert(rgb.end(), after.begin(), after.end());
      return rgb;
    }
    // Grain and faint_then_strong read their footage like a plain set; run_group applies them to
    // the Y'UV planes.
    default:
      break;
  }
  rgb = read(p.file, p.start_seconds, p.crop, sampling.width, frames);
  for (RgbFrame& f : rgb) {
    if (p.stress == Stress::logo) dotted_logo(f, p.amount);
    if (p.stress == Stress::letterbox) letterbox(f, p.amount);
  }
  return rgb;
}

std::vector<SetResult> run_group(const Options& o, const std::vector<Setting>& all, const Group& group) {
  std::vector<SetResult> results;
  for (const SetPlan& plan : group.plans) {
    const Sampling& sampling = plan.sampling;
    std::vector<Decoder> decoders;
    for (Decoder d : plan.decoders) {
      // The choice is made before any footage is read, so a plan with no wanted decoder costs no
      // ffmpeg run.
      if (wanted(o, plan.name + ", " + decoder_name(d))) decoders.push_back(d);
    }
    if (decoders.empty()) continue;
    const int32_t frames = plan.frames > 0 ? plan.frames : o.frames;
    const std::vector<RgbFrame> rgb = plan_frames(o, plan, frames);
    std::vector<YuvPlanes> planes;
    Clip chroma;
    for (size_t f = 0; f < rgb.size(); ++f) {
      planes.push_back(to_yuv(rgb[f]));
      YuvPlanes& p = planes.back();
      low_pass_chroma(p, sampling);
      // Added to the planes before they are split into reference and dotted, so both clips carry
      // the same grain and it does not count as dots.
      if (plan.stress == Stress::grain || plan.stress == Stress::still_grain) add_grain(p, plan.amount, f + 1);
      // With an amount of 30, frames 0 to 29 get the weak chroma. The reference is decoded from
      // the luma plane alone, so this changes just the dotted clip.
      if (plan.stress == Stress::faint_then_strong && static_cast<int32_t>(f) < plan.amount) scale_chroma(p, 1.0 / 7);
      std::vector<uint8_t> cb, cr;
      // Taken from the RGB frame and not from the filtered planes; both clips get the same Cb and
      // Cr, and they differ in luma alone.
      chroma_420(rgb[f], cb, cr);
      chroma.cb.push_back(std::move(cb));
      chroma.cr.push_back(std::move(cr));
    }
    for (Decoder d : decoders) {
      // Both start as copies of the chroma planes, which are worked out once and shared by the
      // plan's decoders; the size and the luma are filled in here.
      Clip reference = chroma, dotted = chroma;
      reference.width = dotted.width = sampling.width;
      reference.height = dotted.height = sampling.height;
      for (size_t f = 0; f < planes.size(); ++f) {
        reference.luma.push_back(to_samples(decode(d, planes[f].y, sampling.width, sampling)));
        dotted.luma.push_back(
            to_samples(decode(d, composite(planes[f], static_cast<int64_t>(f), sampling), sampling.width, sampling)));
      }
      const std::string name = plan.name + ", " + decoder_name(d);
      std::cerr << "quality: " << name << "\n";
      std::string dir_name = name;
      // Spaces, commas and signs such as % become dashes, so "street, deep notch" is kept in
      // "street--deep-notch".
      for (char& c : dir_name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
      }
      SetResult r = run_set(o, dir_name, reference, dotted, all, group.stress);
      // run_set has filled in the directory's name; the reports show the readable one.
      r.name = name;
      r.frames = frames;
      // Starting the product in 64 bits keeps long clips from overflowing: at 720x480, 32 bits
      // would do for 6213 frames.
      r.samples = int64_t{frames} * sampling.width * sampling.height;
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
    // The report is gathered in memory, as the same text goes to the file and to standard output.
    // A set that fails throws past both, so no partial report is written.
    std::ostringstream text;
    for (const Group& group : groups()) {
      const std::vector<SetResult> sets = run_group(o, all, group);
      // With --sets a group may have nothing to show, and write_report cannot take an empty list.
      if (sets.empty()) continue;
      text << "## " << group.heading << "\n\n";
      if (!group.stress) write_report(text, o, all, sets);
      text << "\n### Against nothing, the best cap and dedot's best, set by set (PSNR, dB)\n\n";
      write_summary(text, all, sets, group.stress);
      text << "\n";
    }
    std::ofstream report(o.out + "/quality.md");
    report << text.str();
    std::cout << text.str();
    return report ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "veltrane_quality: " << e.what() << "\n";
    return 1;
  }
}
