/*
 * Keeps the command line's options as rows of one table and answers three questions from it: which
 * row a name means, which names are on offer, and what the help says. An option may have several
 * rows, told apart by the abilities a build must have or must lack, and holds_in picks those that
 * apply. The abilities are passed in as bits, so the answers for a different build can be asked
 * for as well. Row order carries meaning: a lookup takes the first match, the help prints in table
 * order, and rows of one option must stand together.
 */
#include "tool/option_table.h"

#include "tool/options.h"

namespace tool {
namespace {

// Short forms for the two ability columns of the table: the first names what a build must have for
// the row to apply, the second what it must lack. Thus --demo has one row for builds with PNG and
// another for those without, and just one of them applies.
constexpr uint8_t NONE = 0;
constexpr uint8_t THREADS = ABILITY_THREADS;
constexpr uint8_t AVX2 = ABILITY_AVX2;
constexpr uint8_t PNG = ABILITY_PNG;
constexpr uint8_t MEDIA = ABILITY_MEDIA;

// The texts below name these limits.
static_assert(MAX_THREADS == 64, "--threads says 1..64");
// The numbers in the help are plain text, so a changed limit stops the build until text and
// assertion are brought into line. The lower bounds and the defaults are not checked here.
static_assert(MEASURED_FRAMES_MAX == 1000, "--measure-frames says 4..1000");

using V = OptionValue;
using I = OptionId;

// clang-format off
constexpr OptionRow OPTION_ROWS[] = {
    {I::th2d, "--th2d", nullptr, V::required, NONE, NONE, "N",
     "spatial threshold, 0..100 (default 50)", nullptr},
    {I::th3d, "--th3d", nullptr, V::required, NONE, NONE, "N",
     "temporal threshold, 0..100 (default 50)", nullptr},
    {I::raw, "--raw", nullptr, V::required, NONE, NONE, "WxH",
     "raw frames in and out instead of YUV4MPEG2: W x H pixels, each three little-endian signed 16-bit "
     "values y, cb, cr", nullptr},
    {I::max_change, "--max-change", nullptr, V::required, NONE, NONE, "auto",
     "the default: measure the dots block by block over a window of frames around each frame and cap "
     "each block's changes to suit them; where no dots can be measured, or they are too faint to gain "
     "from filtering, it is written as it came (a pipe's next half window of frames waits in memory)",
     nullptr},
    {I::max_change, "--max-change", nullptr, V::required, NONE, NONE, "N",
     "move no luma sample more than N levels (of 8-bit video) from its input value; at B bits a level is "
     "2^(B-8) steps, with --raw a unit of the editor's scale; 255 levels and up give the plug-in's "
     "output; a sample stored above 2^B-1 moves from 2^B-1, the value the filter sees", nullptr},
    {I::plugin_output, "--plugin-output", nullptr, V::none, NONE, NONE, nullptr,
     "the plug-in's own output, bit for bit as the editor gives it: no cap (not with --max-change)",
     nullptr},
    {I::measure, "--measure", nullptr, V::none, NONE, NONE, nullptr,
     "print the dots' amplitude, the still area used and the suggested cap for INPUT, and write nothing",
     nullptr},
    {I::measure_frames, "--measure-frames", nullptr, V::required, NONE, NONE, "N",
     "frames that --measure looks at, and the window of auto (half of it read ahead), 4..1000 "
     "(default 100)", nullptr},
    {I::still, "--still", nullptr, V::required, NONE, NONE, "WHEN",
     "auto (default), on or off: where the picture holds still but for dots that flip from frame to "
     "frame, take the mean of the frame before, twice the frame and the frame after, which cancels them; "
     "auto with --max-change auto, on with every setting, off never (the plug-in's output alone)",
     nullptr},
    {I::show, "--show", nullptr, V::required, NONE, NONE, "WHAT",
     "write a stream to watch instead of the filtered video: changes (output minus input, x8 around mid "
     "grey), mask (white where a sample was replaced) or side-by-side (input and output, twice the "
     "width); not with --raw", nullptr},
    {I::stats, "--stats", nullptr, V::none, NONE, NONE, nullptr,
     "at the end, one line on standard error: the share of luma samples replaced, their mean and largest "
     "change, and how many changed by 0-1, 2-3, 4-7, 8-15 and 16+ levels (with --max-change auto also "
     "the dots found and the cap chosen)", nullptr},
    {I::overwrite, "--overwrite", "-y", V::none, NONE, NONE, nullptr,
     "replace an OUTPUT file that exists without asking", nullptr},
    {I::no_overwrite, "--no-overwrite", "-n", V::none, NONE, NONE, nullptr,
     "never replace an OUTPUT file that exists", nullptr},
    {I::kernels, "--kernels", nullptr, V::required, THREADS | AVX2, NONE, "NAME",
     "auto (default), fpu, sse, 3dnow or avx2: run one kernel variant (for testing; the processor must "
     "support it); avx2 computes the SSE variant's bits eight columns at a time, in AVX2 registers, "
     "where more than one thread filters: the output is the same", nullptr},
    {I::kernels, "--kernels", nullptr, V::required, THREADS, AVX2, "NAME",
     "auto (default), fpu, sse or 3dnow: run one kernel variant (for testing; the processor must "
     "support it)", nullptr},
    {I::kernels, "--kernels", nullptr, V::required, NONE, THREADS, "NAME",
     "auto (default): Veltrane.auf chooses its kernels itself, as in the editor; the name of its choice "
     "(fpu, sse or 3dnow, as --info shows it) is taken too, and no other", nullptr},
    {I::threads, "--threads", nullptr, V::required, THREADS, NONE, "N",
     "threads that filter, 1..64 (default: one per processor); 1 runs the plug-in itself, frame by "
     "frame, as the editor does", nullptr},
    {I::threads, "--threads", nullptr, V::required, NONE, THREADS, "1",
     "veltrane.exe runs Veltrane.auf itself, frame by frame, on one thread, as the editor does (the "
     "default, and the only number taken)", nullptr},
    {I::info, "--info", nullptr, V::none, NONE, NONE, nullptr,
     "show the version, the plug-in, the kernels, the engine and the threads", nullptr},
    {I::demo, "--demo", nullptr, V::optional, PNG, NONE, "[DIR]",
     "make a demonstration clip and pictures (default out/demo)", nullptr},
    // Without libpng the option stays known, so that its refusal says why.
    {I::demo, "--demo", nullptr, V::optional, NONE, PNG, "[DIR]", nullptr, nullptr},
    {I::progress, "--progress", nullptr, V::none, NONE, NONE, nullptr,
     "show progress also where standard error is not a terminal (a log file, a pipe): a line a second, "
     "and a summary", nullptr},
    {I::quiet, "--quiet", nullptr, V::none, NONE, NONE, nullptr,
     "no progress display and no summary (--stats still reports)", nullptr},
    {I::video_codec, "--video-codec", nullptr, V::required, MEDIA, NONE, "NAME",
     "the video encoder, any FFmpeg's libraries have (e.g. ffv1, libx264, prores_ks); default by the "
     "OUTPUT name", nullptr},
    {I::video_options, "--video-options", nullptr, V::required, MEDIA, NONE, "K=V:K=V",
     "the encoder's options (e.g. crf=16:preset=slow)", nullptr},
    {I::start, "--start", nullptr, V::required, MEDIA, NONE, "T",
     "begin at time T of the video: seconds, or [H:]M:S", nullptr},
    {I::duration, "--duration", nullptr, V::required, MEDIA, NONE, "T",
     "write T of video; every other stream is cut with it", nullptr},
    {I::output_dir, "--output-dir", nullptr, V::required, MEDIA, NONE, "DIR",
     "every argument is an INPUT, written into DIR under its own name with -clean before the extension; "
     "a file that fails is reported and the others go on", nullptr},
    {I::suffix, "--suffix", nullptr, V::required, MEDIA, NONE, "TEXT",
     "what --output-dir puts before the extension (default -clean)", nullptr},
    {I::help, "--help", "-h", V::none, NONE, NONE, nullptr, "show this text", nullptr},
    {I::version, "--version", "-V", V::none, NONE, NONE, nullptr,
     "show the versions of the tool and of the plug-in", nullptr},
    // Met by users of the release before: --kernels took its place.
    {I::engine, "--engine", nullptr, V::none, AVX2, NONE, nullptr, nullptr,
     "--engine is gone: use --kernels avx2 or --kernels sse"},
    {I::engine, "--engine", nullptr, V::none, NONE, AVX2, nullptr, nullptr,
     "--engine is gone: use --kernels sse"},
};
// clang-format on

// Where the help's text starts beside the names, and where its lines end.
constexpr size_t TEXT_COLUMN = 20;
// Counted in characters from the start of the line, the names and the indent included, which
// leaves 59 for the text.
constexpr size_t LINE_END = 79;

// The text wrapped into lines from TEXT_COLUMN, the first of them after `lead` (the names), or below
// them where they leave no two spaces before the column.
std::string entry(const std::string& lead, std::string_view text) {
  // The names "  --th2d N" take 10 characters, so the text starts on their line after 10 spaces. "
  // --max-change auto" takes 19, and 19 + 2 is more than 20, so its text starts on the next line.
  std::string out = lead;
  size_t column = lead.size();
  if (column + 2 > TEXT_COLUMN) {
    out += "\n";
    column = 0;
  }
  bool line_has_word = false;
  while (!text.empty()) {
    // Without a further space the word is the whole rest, and text becomes empty, which ends the
    // loop.
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // At column 74 a word of 4 characters still fits (74 + 1 + 4 = 79), while one of 5 moves to
    // the next line. The test for a word already on the line lets an overlong word stand alone and
    // run past the end, instead of leaving an empty line before it.
    if (line_has_word && column + 1 + word.size() > LINE_END) {
      out += "\n";
      column = 0;
      line_has_word = false;
    }
    // True only before the first word of a line, where the gap to the text column is filled: after
    // the names, or from 0 on a new line. Later words get a single space.
    if (column < TEXT_COLUMN) {
      out.append(TEXT_COLUMN - column, ' ');
      column = TEXT_COLUMN;
    } else {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_has_word = true;
  }
  return out + "\n";
}

}  // namespace

// The abilities are fixed when the program is compiled. Threads are the inverse case: they are
// there unless the plug-in is a DLL, while the other three need their macro defined.
uint8_t this_build() {
  uint8_t abilities = 0;
#ifndef VELTRANE_PLUGIN_IS_DLL
  abilities |= ABILITY_THREADS;
#endif
#ifdef VELTRANE_HAVE_AVX2_ENGINE
  abilities |= ABILITY_AVX2;
#endif
#ifdef VELTRANE_HAVE_PNG
  abilities |= ABILITY_PNG;
#endif
#ifdef VELTRANE_READS_MEDIA
  abilities |= ABILITY_MEDIA;
#endif
  return abilities;
}

// Names must match in full; no abbreviation is accepted. Rows without help are found too, so that
// a caller can explain a refusal, as with --engine. Where two rows of one name apply, as for
// --max-change, the first is returned, so both must agree on whether a value is required. The
// pointer leads into the constant table: it stays valid and is not to be freed. Null means that
// the name is unknown or has no row for these abilities.
const OptionRow* find_option(std::string_view name, uint8_t abilities) {
  for (const OptionRow& row : OPTION_ROWS) {
    if (!holds_in(row, abilities)) continue;
    if (name == row.name || (row.short_name != nullptr && name == row.short_name)) return &row;
  }
  return nullptr;
}

// Long names come first in table order, then the short ones: -y, -n, -h, -V. The views point at
// the table's literals and so outlive the call.
std::vector<std::string_view> offered_option_names(uint8_t abilities) {
  std::vector<std::string_view> names;
  std::vector<std::string_view> short_names;
  for (const OptionRow& row : OPTION_ROWS) {
    // A row without help is known but not offered: --engine, or --demo in a build without PNG.
    if (!holds_in(row, abilities) || row.help == nullptr) continue;
    // Only the last name is compared, which is enough while rows of one option are neighbours;
    // --max-change then appears once. The skip also passes over the row's short name, so that
    // belongs in the option's first row.
    if (!names.empty() && names.back() == row.name) continue;
    names.push_back(row.name);
    if (row.short_name != nullptr) short_names.push_back(row.short_name);
  }
  names.insert(names.end(), short_names.begin(), short_names.end());
  return names;
}

// Unlike the list of names, the help does not merge rows of one option: --max-change gets an entry
// for auto and another for N, each with its own text.
std::string options_help(uint8_t abilities) {
  std::string text = "Options:\n";
  for (const OptionRow& row : OPTION_ROWS) {
    if (!holds_in(row, abilities) || row.help == nullptr) continue;
    // Builds the left column, for example "  -y, --overwrite" or "  --th2d N"; entry then wraps
    // the text beside or below it and ends it with a line break.
    std::string lead = "  ";
    if (row.short_name != nullptr) lead += std::string(row.short_name) + ", ";
    lead += row.name;
    if (row.argument != nullptr) lead += std::string(" ") + row.argument;
    text += entry(lead, row.help);
  }
  return text;
}

}  // namespace tool
