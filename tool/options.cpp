/*
 * Turns the argument list into an Options record and builds the help text. parse_options walks the
 * arguments once, left to right: each option is looked up in the option table for this build, its
 * value goes through a small parse function that converts it or throws, and everything else is
 * collected as a positional argument. What the positionals mean depends on the command, which an
 * option may set after them, so they are sorted out only when the walk is over. Errors leave as
 * exceptions whose text is the message for the user, so a returned Options has passed all the
 * checks made here.
 */
#include "tool/options.h"

#include "tool/formats/frame_fit.h"
#include "tool/option_table.h"
#include "tool/system/tool_error.h"
#include "tool/text/message_text.h"
#include "tool/text/nearest_word.h"

namespace tool {
namespace {

// The check in parse_threshold and the message it throws both take the limit from here, so they
// cannot disagree.
constexpr int32_t THRESHOLD_MAX = 100;
// Levels of 8-bit video, or the editor's units in raw mode, where a move can reach 65535.
constexpr int32_t MAX_CHANGE_MAX = 65535;

// A decimal number without sign or other characters, at most max; nullopt otherwise.
std::optional<int64_t> parse_count(const std::string& text, int64_t max) {
  // Eighteen digits reach at most 10^18 - 1, which an int64_t holds, so the loop below cannot
  // overflow and needs no check at each digit. Leading zeros count as digits: "007" gives 7, but
  // nineteen zeros are refused.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char ch : text) {
    // Signs, spaces and points all end here, so "-5", "+5" and "5.0" are refused rather than read
    // in part.
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  // max itself is accepted. The callers cast the result to int32_t, which relies on the max they
  // pass fitting in one.
  if (value > max) return std::nullopt;
  return value;
}

// The option's name is passed in because --th2d and --th3d share this function and the message has
// to say which one was wrong.
int32_t parse_threshold(const std::string& option, const std::string& text) {
  std::optional<int64_t> value = parse_count(text, THRESHOLD_MAX);
  if (!value) {
    throw UsageError(option + " takes a whole number from 0 to " + std::to_string(THRESHOLD_MAX) + ", not " +
                     single_quoted(text));
  }
  return static_cast<int32_t>(*value);
}

// Takes numbers only: parse_options picks out "auto" before calling, so that word would be refused
// here.
int32_t parse_max_change(const std::string& text) {
  std::optional<int64_t> value = parse_count(text, MAX_CHANGE_MAX);
  if (!value) {
    throw UsageError("--max-change takes auto or a whole number of levels from 0 to " + std::to_string(MAX_CHANGE_MAX) +
                     ", not " + single_quoted(text));
  }
  return static_cast<int32_t>(*value);
}

// The match is exact, so "Auto" or an empty text ends in the error.
StillMode parse_still_mode(const std::string& text) {
  if (text == "auto") return StillMode::with_auto;
  if (text == "on") return StillMode::on;
  if (text == "off") return StillMode::off;
  throw UsageError("--still takes auto, on or off, not " + single_quoted(text));
}

// ShowMode::none has no spelling here. parse_options tests for it to learn whether a view was
// asked for.
ShowMode parse_show_mode(const std::string& text) {
  if (text == "changes") return ShowMode::changes;
  if (text == "mask") return ShowMode::mask;
  if (text == "side-by-side") return ShowMode::side_by_side;
  throw UsageError("--show takes changes, mask or side-by-side, not " + single_quoted(text));
}

// Splits at the first x, so "720x480" gives 720 and 480, while "720x480x2" fails because "480x2"
// is not a number. Malformed text and a zero side are usage errors; a well-formed size that
// frame_size_problem objects to is an InputError.
RawSize parse_raw_size(const std::string& text) {
  const size_t x = text.find('x');
  const std::string bad = "--raw takes the frame size as WxH (e.g. 720x480), not " + single_quoted(text);
  if (x == std::string::npos) throw UsageError(bad);
  // Sizes beyond the filter's limits still parse, so that the refusal can name them.
  std::optional<int64_t> width = parse_count(text.substr(0, x), 999999999);
  // With nothing after the x, substr gives an empty string, which parse_count refuses; x + 1 is
  // then the string's length, still a valid start for substr.
  std::optional<int64_t> height = parse_count(text.substr(x + 1), 999999999);
  if (!width || !height) throw UsageError(bad);
  if (*width == 0 || *height == 0) throw UsageError("--raw frame size " + text + " is empty");
  std::string too_large = frame_size_problem(*width, *height);
  if (!too_large.empty()) throw InputError(too_large);
  // The casts lose nothing: both sides are at most 999999999, below the int32_t limit of
  // 2147483647.
  return RawSize{static_cast<int32_t>(*width), static_cast<int32_t>(*height)};
}

// A time: seconds ("90", "12.5") or [H:]M:S ("1:30", "0:01:30.5").
double parse_time(const std::string& option, const std::string& text) {
  const std::string bad =
      option + " takes a time in seconds or as [H:]M:S (e.g. 90, 12.5, 1:30), not " + single_quoted(text);
  // Each further part multiplies the total so far by 60, so the same loop reads one, two or three
  // parts. "0:01:30.5" goes 0, then 0 * 60 + 1 = 1, then 1 * 60 + 30.5 = 90.5 seconds.
  double total = 0;
  size_t begin = 0;
  int parts = 0;
  for (;;) {
    const size_t colon = text.find(':', begin);
    const std::string part = text.substr(begin, colon == std::string::npos ? std::string::npos : colon - begin);
    const bool last = colon == std::string::npos;
    // Only the last part may hold a point, and just one: "1.5:30" and "1.2.3" are refused. These
    // tests must come before std::stod, which throws its own exception on "" or "." and would
    // quietly stop at the second point of "1.2.3". The count of parts goes up only once the other
    // tests have passed.
    if (part.empty() || part.find_first_not_of(last ? "0123456789." : "0123456789") != std::string::npos ||
        part.find('.') != part.rfind('.') || part == "." || ++parts > 3) {
      throw UsageError(bad);
    }
    const double value = std::stod(part);
    // Only the leading part may reach 60: "90" and "90:00" (5400 seconds) are taken, "1:75" is
    // not.
    if (parts > 1 && value >= 60) throw UsageError(bad);
    total = total * 60 + value;
    if (last) break;
    begin = colon + 1;
  }
  return total;
}

// "unknown option --max-changes (did you mean --max-change?)", or with the way to the list.
std::string unknown_option(const std::string& option) {
  // The candidates are the names this build offers, so a suggestion is never an option that this
  // build would refuse as unknown.
  const std::vector<std::string_view> nearest = nearest_words(option, offered_option_names(this_build()));
  if (nearest.empty()) return "unknown option " + printable(option) + " (see veltrane --help)";
  std::string names;
  for (size_t i = 0; i < nearest.size(); ++i) {
    // The last name is joined with "or", the ones before it with commas: three names read "a, b or
    // c".
    if (i > 0) names += i + 1 == nearest.size() ? " or " : ", ";
    names += nearest[i];
  }
  return "unknown option " + printable(option) + " (did you mean " + names + "?)";
}

}  // namespace

// Options take effect as they are met, so of two --th2d the later wins, as does the last of
// --measure, --info and --demo. Checks that involve several options or the positionals wait until
// after the loop, where the order on the command line no longer matters; only the clash of
// --max-change with --plugin-output is caught on the way.
Options parse_options(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::string> positional;
  bool options_end = false;
  bool overwrite_given = false;
  bool keep_given = false;
  std::optional<OptionId> cap_given;  // --max-change or --plugin-output, whichever came
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // A lone "-" stands for a standard stream and is positional, as is an empty argument, which
    // the checks after the loop turn away.
    if (options_end || arg == "-" || arg.rfind("-", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      // From here on a name such as "-y" is taken as a file, not as an option.
      options_end = true;
      continue;
    }
    // --name=value is the same as --name value.
    std::optional<std::string> attached;
    if (arg.rfind("--", 0) == 0) {
      // The split is at the first '=', so "--video-options=k=v" has the value "k=v". Short names
      // are not split. Cutting arg down to the name lets the lookup and the messages below work
      // with the name alone.
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        attached = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    const OptionRow* row = find_option(arg, this_build());
    if (row == nullptr) throw UsageError(unknown_option(arg));
    // This comes before any look at a value, so an option that is gone gets its own message
    // however it was written.
    if (row->gone != nullptr) throw UsageError(row->gone);
    if (row->value == OptionValue::none && attached) throw UsageError(printable(arg) + " takes no value");
    // Each call without an attached value moves i on by one argument, so a case must call it only
    // once and keep the text if it needs it twice. The next argument is taken even if it begins
    // with "-": "--th2d -5" hands "-5" to parse_threshold, which refuses it.
    auto value = [&]() -> std::string {
      if (attached) return *attached;
      if (i + 1 >= args.size()) throw UsageError(printable(arg) + " needs a value");
      return args[++i];
    };

    switch (row->id) {
      case OptionId::help:
        options.command = Command::help;
        // Returns at once: later arguments are not looked at and the checks after the loop are
        // skipped, though an error in an earlier argument has already been thrown.
        return options;
      case OptionId::version:
        options.command = Command::version;
        return options;
      case OptionId::th2d:
        options.th2d = parse_threshold(arg, value());
        break;
      case OptionId::th3d:
        options.th3d = parse_threshold(arg, value());
        break;
      case OptionId::raw:
        options.raw = parse_raw_size(value());
        break;
      case OptionId::max_change:
      case OptionId::plugin_output: {
        // Two ways of saying how far samples may move cannot both hold.
        if (cap_given && *cap_given != row->id) {
          throw UsageError("--max-change and --plugin-output cannot be used together");
        }
        cap_given = row->id;
        // Drops the number of an earlier --max-change, so that "--max-change 5 --max-change auto"
        // ends with no fixed cap left behind.
        options.output_settings.max_change.reset();
        if (row->id == OptionId::plugin_output) {
          options.max_change_auto = false;
          options.plugin_output = true;
        } else {
          const std::string text = value();
          options.max_change_auto = text == "auto";
          if (!options.max_change_auto) options.output_settings.max_change = parse_max_change(text);
        }
        break;
      }
      case OptionId::measure:
        options.command = Command::measure;
        break;
      case OptionId::measure_frames: {
        const std::string text = value();
        const std::optional<int64_t> frames = parse_count(text, MEASURED_FRAMES_MAX);
        if (!frames || *frames < 4) {
          throw UsageError("--measure-frames takes a whole number from 4 to " + std::to_string(MEASURED_FRAMES_MAX) +
                           ", not " + single_quoted(text));
        }
        options.measured_frames = static_cast<int32_t>(*frames);
        break;
      }
      case OptionId::still:
        options.still = parse_still_mode(value());
        break;
      case OptionId::show:
        options.output_settings.show = parse_show_mode(value());
        break;
      case OptionId::stats:
        options.output_settings.stats = true;
        break;
      case OptionId::kernels:
        options.kernels = value();
        break;
      case OptionId::threads: {
        const std::string text = value();
        const std::optional<int64_t> threads = parse_count(text, MAX_THREADS);
        // Zero is refused although Options uses it for one thread per processor; that setting is
        // had by leaving the option out.
        if (!threads || *threads == 0) {
          throw UsageError("--threads takes a whole number from 1 to " + std::to_string(MAX_THREADS) + ", not " +
                           single_quoted(text));
        }
        options.threads = static_cast<int32_t>(*threads);
        break;
      }
      case OptionId::overwrite:
        overwrite_given = true;
        break;
      case OptionId::no_overwrite:
        keep_given = true;
        break;
      case OptionId::info:
        options.command = Command::info;
        break;
      case OptionId::quiet:
        options.quiet = true;
        break;
      case OptionId::progress:
        options.progress = true;
        break;
      case OptionId::demo:
        options.command = Command::demo;
        // The folder is optional: the next argument is taken unless it is another option.
        if (attached) {
          options.demo_dir = *attached;
        } else if (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0) {
          options.demo_dir = args[++i];
        }
        // Catches both "--demo=" and an empty next argument. Without either, demo_dir keeps its
        // default and passes.
        if (options.demo_dir.empty()) throw UsageError("--demo needs a folder name");
        break;
      case OptionId::video_codec:
        options.video_codec = value();
        if (options.video_codec.empty()) throw UsageError("--video-codec needs an encoder's name");
        break;
      case OptionId::video_options:
        options.video_options = value();
        break;
      case OptionId::start:
        options.start = parse_time(arg, value());
        break;
      case OptionId::duration:
        options.duration = parse_time(arg, value());
        // parse_time cannot give a negative number, so this turns away zero, in any spelling such
        // as "0:00".
        if (*options.duration <= 0) throw UsageError("--duration takes a time above 0");
        break;
      case OptionId::output_dir:
        options.output_dir = value();
        if (options.output_dir.empty()) throw UsageError("--output-dir needs a folder name");
        break;
      case OptionId::suffix:
        options.name_suffix = value();
        break;
      case OptionId::engine:
        break;  // refused above
    }
  }

  // Held back until the end so that -y and -n clash in either order; giving the same one twice is
  // harmless.
  if (overwrite_given && keep_given) throw UsageError("-y and -n cannot be used together");
  if (overwrite_given) options.overwrite = Overwrite::always;
  if (keep_given) options.overwrite = Overwrite::never;

  if (options.command == Command::filter && !options.output_dir.empty()) {
    // Every argument is an INPUT, each written into the folder under its own name.
    if (positional.empty()) throw UsageError("--output-dir needs at least one INPUT file");
    for (const std::string& input : positional) {
      if (input == "-" || input.empty()) throw UsageError("--output-dir takes INPUT files, not standard input");
    }
    // The default suffix is not empty, so this is reached only when --suffix was given an empty
    // value.
    if (options.name_suffix.empty()) throw UsageError("--suffix cannot be empty: the output would replace its input");
    options.inputs = positional;
  } else if (options.command == Command::filter) {
    if (positional.size() > 2) {
      throw UsageError("too many arguments: " + single_quoted(positional[2]) + " (see veltrane --help)");
    }
    // A name that is not given leaves the default "-", so the emptiness test below can fail only
    // for an argument that was itself empty.
    if (positional.size() >= 1) options.input = positional[0];
    if (positional.size() >= 2) options.output = positional[1];
    if (options.input.empty() || options.output.empty()) throw UsageError("an empty file name");
    // Raw frames have no header to say what a shown stream holds, and no player shows them.
    if (options.raw && options.output_settings.show != ShowMode::none) {
      throw UsageError("--show writes YUV4MPEG2 and cannot be used with --raw");
    }
  } else if (options.command == Command::measure) {
    // Nothing is written, so there is no OUTPUT to name.
    if (positional.size() > 1) {
      throw UsageError("--measure writes nothing: " + single_quoted(positional[1]) + " is one argument too many");
    }
    if (positional.size() == 1) options.input = positional[0];
    if (options.input.empty()) throw UsageError("an empty file name");
  } else if (!positional.empty()) {
    // The commands left here are info and demo, which take no positional arguments; help and
    // version returned from inside the loop.
    throw UsageError("unexpected argument " + single_quoted(positional[0]) + " (see veltrane --help)");
  }
  return options;
}

// The fixed text surrounds the section from options_help, which is asked for the same build
// abilities as the parser's lookup, so the options listed follow the table. VELTRANE_READS_MEDIA
// switches the description and the first examples; these are written by hand and must be kept in
// step with what parse_options accepts.
std::string usage_text() {
  return "Usage: veltrane [OPTIONS] [INPUT|-] [OUTPUT|-]\n"
         "\n"
#ifdef VELTRANE_READS_MEDIA
         "Removes dot crawl from the luma of video with the Quillmere filter.\n"
         "INPUT is a video file of any container and codec FFmpeg's libraries read\n"
         "(AVI, MKV, MOV, MP4, DV, YUV4MPEG2...); OUTPUT's name chooses what is written:\n"
         ".mkv FFV1 (lossless), .mp4 or .mov H.264 (libx264, CRF 18), .y4m or no\n"
         "extension YUV4MPEG2. - is standard input and output (the default), YUV4MPEG2.\n"
         "Sound, subtitles, chapters, metadata, colour tags, field order and timestamps\n"
         "are copied; sound is re-encoded only where the container cannot hold it,\n"
         "losslessly (PCM into MP4 as ALAC), and said so.\n"
#else
         "Removes dot crawl from the luma of YUV4MPEG2 video with the Quillmere filter.\n"
         "INPUT and OUTPUT are files, or - for standard input and output (the default).\n"
         "This build reads and writes YUV4MPEG2 (and raw frames) only: convert other\n"
         "files with ffmpeg, or use the x86-64 Linux tool, which reads them directly.\n"
#endif
         "The filter is made for NTSC (525-line) video, up to 720x480.\n"
         "\n" +
         options_help(this_build()) +
         "\n"
         "Input: 8, 10, 12 or 16 bits; 4:2:0, 4:1:1, 4:2:2, 4:4:4 or mono; up to 720x480;\n"
         "video range, or full range where the header says XCOLORRANGE=FULL.\n"
         "The output keeps the input's format; chroma and untouched luma go through as\n"
         "they came. Progress goes to standard error on a terminal; from a file it shows\n"
         "the time left.\n"
         "An OUTPUT file that exists is replaced only with -y, or when the answer to the\n"
         "question on a terminal is yes; elsewhere the run stops and keeps it.\n"
         "\n"
         "Tuning:\n"
         "By default (--max-change auto) the dots are measured block by block over a\n"
         "window of frames around each frame, a scene cut starting it again, and each\n"
         "block's changes are capped to suit its dots and the detail under them;\n"
         "blocks without measurable dots are written as they came. --measure says how\n"
         "strong the dots are and which single cap suits them. Raising either threshold\n"
         "(--th2d, --th3d) filters less. --plugin-output gives the plug-in's output as\n"
         "the editor does, uncapped. --show side-by-side (or changes, or mask) shows\n"
         "where the filter acts; --stats counts how far samples moved, which cannot\n"
         "tell dots from damage.\n"
         "\n"
         "Examples:\n"
#ifdef VELTRANE_READS_MEDIA
         "  veltrane capture.y4m capture-clean.mkv\n"
         "  veltrane --start 0.1 --duration 0.2 capture.y4m piece.mp4\n"
         "  veltrane --output-dir clean capture.y4m\n"
#endif
         "  veltrane --measure capture.y4m\n"
         "  veltrane capture.y4m clean.y4m\n"
         "  ffmpeg -loglevel error -nostats -i in.mkv -pix_fmt yuv420p -f yuv4mpegpipe - |\n"
         "    veltrane |\n"
         "    ffmpeg -loglevel error -nostats -f yuv4mpegpipe -i - -i in.mkv \\\n"
         "      -map 0:v -map '1:a?' -c:a copy out.mkv\n"
         "\n"
         "Exit status:\n"
         "  0                 done\n"
         "  1                 bad or unsupported input\n"
         "  2                 bad usage, or an OUTPUT file that exists kept\n"
         "  3                 an I/O error (out of memory included)\n"
         "  128+N             ended by signal N (130 for Ctrl-C, 143 for SIGTERM)\n";
}

}  // namespace tool
