// veltrane [OPTIONS] [INPUT|-] [OUTPUT|-]: the Quillmere dot-crawl filter for YUV4MPEG2 streams.
//
// Standard output carries video only; messages, one line each, and progress go to standard error.
// --help, --version and --info, which produce no video, print to standard output.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "simd/cpu_detect.h"
#include "tool/demo/demo.h"
#include "tool/engine/engine_choice.h"
#include "tool/formats/foreign_formats.h"
#include "tool/formats/stream_length.h"
#include "tool/info.h"
#include "tool/kernel_choice.h"
#include "tool/options.h"
#include "tool/output/output_stage.h"
#include "tool/plugin_source.h"
#include "tool/run/dot_look.h"
#include "tool/run/filter_pipeline.h"
#include "tool/system/byte_streams.h"
#include "tool/system/heap_tuning.h"
#include "tool/system/interruption.h"
#include "tool/system/overwrite.h"
#include "tool/system/same_file.h"
#include "tool/system/standard_streams.h"
#include "tool/system/tool_error.h"
#ifdef VELTRANE_READS_MEDIA
#include "tool/media/media_run.h"
#endif
#ifndef VELTRANE_PLUGIN_IS_DLL
#include "simd/stream_copy_blocks.h"
#include "tool/run/threaded_pipeline.h"
#endif

namespace {

using namespace tool;

// How many threads filter: the request, or one per processor. veltrane.exe runs Veltrane.auf, on one
// thread as the editor does.
int filter_threads(int32_t requested) {
#ifdef VELTRANE_PLUGIN_IS_DLL
  if (requested > 1) throw UsageError("veltrane.exe runs Veltrane.auf on one thread, as the editor does: --threads 1");
  return 1;
#else
  if (requested > 0) return requested;
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int>(std::min<unsigned>(processors, MAX_THREADS));
#endif
}

void report(const char* message) {
  std::fprintf(stderr, "veltrane: %s\n", message);
  std::fflush(stderr);
}

// What became of a file's output when its run failed, said after the failure.
std::string note_after_failure;

void report_failure(const std::string& message) {
  report(message.c_str());
  if (!note_after_failure.empty()) report(note_after_failure.c_str());
  note_after_failure.clear();
}

// The --stats line goes to standard error, whatever --quiet says: standard output carries video.
// With --max-change auto it ends with what the measurement found. It is what the user asked for, so
// a line that cannot be written fails the run as a lost frame would.
void report_stats(const ChangeStats& stats, const std::string& auto_note) {
  const std::string line = stats.line() + (auto_note.empty() ? "" : "; " + auto_note);
  if (std::fprintf(stderr, "veltrane: %s\n", line.c_str()) < 0 || std::fflush(stderr) != 0) {
    throw_write_failure("standard error");
  }
}

// The arguments the program was started with, for the commands its messages show.
std::vector<std::string> command_arguments;

// The user's options as a shell would take them again: the arguments less INPUT and OUTPUT.
std::string option_words(const Options& options) {
  std::vector<std::string> words = command_arguments;
  for (const std::string* name : {&options.output, &options.input}) {
    const auto found = std::find(words.rbegin(), words.rend(), *name);
    if (found != words.rend()) words.erase(std::next(found).base());
  }
  std::string text;
  for (const std::string& word : words) {
    if (word == "--") continue;
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789-_=.,:/+@%") == std::string::npos;
    std::string quoted = word;
    if (!plain) {
      quoted = "'";
      for (char ch : word) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
      quoted += "'";
    }
    text += (text.empty() ? "" : " ") + quoted;
  }
  return text;
}

// The frame rate of a YUV4MPEG2 header's F tag, for the progress display; none where it is 0:0 or absent.
std::optional<double> header_frame_rate(const std::string& line) {
  const size_t at = line.find(" F");
  if (at == std::string::npos) return std::nullopt;
  long long numerator = 0;
  long long denominator = 0;
  if (std::sscanf(line.c_str() + at + 2, "%lld:%lld", &numerator, &denominator) != 2) return std::nullopt;
  if (numerator <= 0 || denominator <= 0) return std::nullopt;
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

// The input's frames: YUV4MPEG2, or raw frames of the given size.
std::unique_ptr<FrameSource> open_source(ByteReader& reader, const std::optional<RawSize>& raw) {
  if (raw) return std::make_unique<RawSource>(reader, *raw);
  return std::make_unique<Y4mSource>(reader);
}

// How a stream is filtered: one thread runs the plug-in itself, frame by frame (filter_host, started);
// more run its column filter in stripes, with the chosen variant's kernels.
struct FilterRun {
  int threads = 1;
  int32_t variant = 0;
  FilterSettings settings;
  host::StandInHost* filter_host = nullptr;
};

FilterResult run_filter(FrameSource& source, FrameSink& sink, const FilterRun& run, OutputStream& out,
                        Progress& progress) {
#ifdef VELTRANE_PLUGIN_IS_DLL
  // veltrane.exe has the plug-in run alone (filter_threads).
  return filter_stream(source, sink, *run.filter_host, out, progress, UnfilteredFrames::out_of_memory);
#else
  if (run.threads == 1) {
    return filter_stream(source, sink, *run.filter_host, out, progress, UnfilteredFrames::out_of_memory);
  }
  return filter_stream_threaded(source, sink, ThreadedFilter{run.threads, run.variant, run.settings}, out, progress);
#endif
}

FilterRun prepare_run(const Options& options, std::optional<host::PluginModule>& plugin) {
  FilterRun run;
  run.threads = filter_threads(options.threads);
  run.variant = choose_kernels(options.kernels);
  choose_engine(options.engine, run.variant, run.threads > 1);
  run.settings = FilterSettings{options.th2d, options.th3d};
  if (run.threads == 1) plugin = open_plugin(run.variant);
  return run;
}

void filter(const Options& options);

#ifdef VELTRANE_READS_MEDIA
// A file that is not a YUV4MPEG2 stream, an output that is not one, or a trim: read (and written)
// through FFmpeg's libraries. YUV4MPEG2 from file to file, and every pipe, go the stream's own way.
bool reads_as_file(const Options& options, const std::string& input, const std::string& output) {
  const bool trimmed = options.start || options.duration;
  if (options.raw) {
    if (trimmed || !options.video_codec.empty()) throw UsageError("--raw frames cannot be trimmed or encoded");
    return false;
  }
  const OutputKind kind = output_kind(output);
  if (input == "-") {
    if (trimmed) throw UsageError("--start and --duration need an INPUT file, not a pipe");
    // A pipe into a container is read through the libraries too.
    return kind == OutputKind::container || !options.video_codec.empty();
  }
  // YUV4MPEG2 in, and a name that asks for no container, stays YUV4MPEG2 whatever the name.
  if (starts_as_y4m(input) && kind != OutputKind::container && !trimmed && options.video_codec.empty()) return false;
  return true;
}

// One file through the filter: the same run as a stream's, with the file's frames in the stream's
// layout and the filter's output frames written by the file's writer.
void filter_file(const Options& options, const std::string& input, const std::string& output, OutputCreation creation,
                 const FilterRun& prepared, std::optional<host::PluginModule> plugin) {
  FilterRun run = prepared;
  catch_stop_requests();
  MediaRun media(
      input, output, creation,
      MediaChoices{Trim{options.start, options.duration}, VideoEncoding{options.video_codec, options.video_options}},
      [](const std::string& note) { report(note.c_str()); });
  OutputSettings output_settings = options.output_settings;
  std::string auto_note;
  std::unique_ptr<LookAheadSource> look_ahead;
  if (options.max_change_auto) {
    // A file is measured on a reading of its own, and then filtered from its start; a pipe's first
    // frames wait in memory.
    DotMeasurement measured;
    if (input == "-") {
      look_ahead = std::make_unique<LookAheadSource>(media.source(), options.measured_frames);
      measured = look_ahead->measurement();
    } else {
      measured = measure_frames(*media.second_reading(), options.measured_frames);
    }
    output_settings.max_change = chosen_cap(measured, false);
    auto_note = auto_cap_note(measured, *output_settings.max_change);
    if (!options.quiet) report((std::string("--max-change auto: ") + auto_note).c_str());
  }
  OutputStage sink(std::make_unique<Y4mSink>(media.source().header()), output_settings);
  std::unique_ptr<host::StandInHost> filter_host;
  if (plugin) {
    filter_host = start_host(std::move(*plugin), media.source().width(), media.source().height(), run.settings);
    run.filter_host = filter_host.get();
  }
  Progress progress(choose_progress_display(options.quiet, options.progress, stderr_is_terminal()), stderr);
  if (const std::optional<int64_t> frames = media.source().expected_frames()) progress.expect_frames(*frames);
  if (media.source().frame_rate().num > 0) progress.set_frame_rate(av_q2d(media.source().frame_rate()));
  FilterResult result;
  try {
    FrameSource& frames = look_ahead ? static_cast<FrameSource&>(*look_ahead) : media.source();
    result = run_filter(frames, sink, run, media.output(), progress);
    media.finish();
  } catch (...) {
    progress.finish();
    note_after_failure = media.end_after_failure();
    throw;
  }
  progress.finish_with_summary(result.pixels_changed, int64_t{media.source().width()} * media.source().height(),
                               auto_note);
  if (options.output_settings.stats) report_stats(sink.stats(), auto_note);
}

// --output-dir: each INPUT into the folder, on its own; a file that fails is reported and the next
// one goes on. The run fails with the first failure's status when any failed.
void filter_files(const Options& options) {
  std::optional<int> failure;
  size_t failed = 0;
  std::error_code made;
  std::filesystem::create_directory(options.output_dir, made);
  if (made) throw IoError("cannot make the folder " + options.output_dir + ": " + made.message());
  for (const std::string& input : options.inputs) {
    const std::string output = name_in_folder(input, options.output_dir, options.name_suffix);
    try {
      if (!options.quiet) report((input + " -> " + output).c_str());
      Options one = options;
      one.input = input;
      one.output = output;
      one.inputs.clear();
      filter(one);
    } catch (const Interrupted&) {
      throw;
    } catch (const BrokenPipe&) {
      throw;
    } catch (const ToolError& error) {
      report_failure(input + ": " + error.what());
      if (!failure) failure = error.status();
      ++failed;
    }
  }
  if (failure) {
    throw ToolError(*failure,
                    std::to_string(failed) + " of " + std::to_string(options.inputs.size()) + " files failed (above)");
  }
}
#endif

void filter(const Options& options) {
  if (same_file(options.input, options.output)) throw UsageError("input and output are the same file");
  if (options.input == "-" && stdin_is_terminal()) {
    throw UsageError("no input: name an INPUT file or pipe a stream in (see veltrane --help)");
  }
  if (options.output == "-" && stdout_is_terminal()) {
    throw UsageError("refusing to write video to a terminal: name an OUTPUT file or redirect standard output");
  }
  // Asked before anything is read, as the answer may be to stop.
  const OutputCreation creation = decide_overwrite(options.output, options.overwrite, terminal_question());
  std::optional<host::PluginModule> plugin;
  FilterRun run = prepare_run(options, plugin);
#ifdef VELTRANE_READS_MEDIA
  if (reads_as_file(options, options.input, options.output)) {
    filter_file(options, options.input, options.output, creation, run, std::move(plugin));
    return;
  }
#endif

  catch_stop_requests();
  FileInput input(options.input);
  ByteReader reader(input);
  std::unique_ptr<FrameSource> source;
  const StreamHeader* header = nullptr;  // YUV4MPEG2 input; raw otherwise
  std::optional<int64_t> expected_frames;
  const std::optional<int64_t> input_length = input.length_at_open();
  if (options.raw) {
    source = std::make_unique<RawSource>(reader, *options.raw);
    if (input_length) expected_frames = raw_frames_in(*input_length, *options.raw);
  } else {
    std::unique_ptr<Y4mSource> y4m;
    try {
      y4m = std::make_unique<Y4mSource>(reader);
    } catch (const ForeignInput& refused) {
      // Said again with the names and options given, so that the command it shows can be run as it stands.
      throw InputError(foreign_input_message(refused.format(), options.input, options.output, option_words(options)));
    }
#ifndef VELTRANE_READS_MEDIA
    if (names_a_video_container(options.output)) {
      throw UsageError("this build writes YUV4MPEG2 only, not " + options.output +
                       ": name the OUTPUT .y4m, or let ffmpeg encode the stream: veltrane " +
                       (option_words(options).empty() ? "" : option_words(options) + " ") + options.input +
                       " - | ffmpeg -f yuv4mpegpipe -i - " + options.output);
    }
#endif
    if (input_length) expected_frames = y4m_frames_in(*input_length, y4m->header());
    header = &y4m->header();
    source = std::move(y4m);
  }
  OutputSettings output_settings = options.output_settings;
  std::unique_ptr<LookAheadSource> look_ahead;
  std::string auto_note;
  if (options.max_change_auto) {
    DotMeasurement measured;
    if (input_length && options.input != "-") {
      // A regular file is measured on a reading of its own, and then filtered from its start.
      FileInput first_look(options.input);
      ByteReader first_reader(first_look);
      measured = measure_frames(*open_source(first_reader, options.raw), options.measured_frames);
    } else {
      look_ahead = std::make_unique<LookAheadSource>(*source, options.measured_frames);
      measured = look_ahead->measurement();
    }
    output_settings.max_change = chosen_cap(measured, options.raw.has_value());
    auto_note = auto_cap_note(measured, *output_settings.max_change);
    if (!options.quiet) report((std::string("--max-change auto: ") + auto_note).c_str());
  }
  FrameSource& frames = look_ahead ? static_cast<FrameSource&>(*look_ahead) : *source;
  std::unique_ptr<OutputStage> sink =
      header ? std::make_unique<OutputStage>(std::make_unique<Y4mSink>(*header), output_settings)
             : std::make_unique<OutputStage>(std::make_unique<RawSink>(*options.raw), output_settings);
  FileOutput output(options.output, creation);
  std::unique_ptr<host::StandInHost> filter_host;
  if (plugin) {
    filter_host = start_host(std::move(*plugin), frames.width(), frames.height(), run.settings);
    run.filter_host = filter_host.get();
  }

  Progress progress(choose_progress_display(options.quiet, options.progress, stderr_is_terminal()), stderr);
  if (expected_frames) progress.expect_frames(*expected_frames);
  if (header) {
    if (const std::optional<double> rate = header_frame_rate(header->line)) progress.set_frame_rate(*rate);
  }
  FilterResult result;
  try {
    result = run_filter(frames, *sink, run, output, progress);
    output.close();
  } catch (...) {
    progress.finish();
    throw;
  }
  progress.finish_with_summary(result.pixels_changed, int64_t{frames.width()} * frames.height(), auto_note);
  if (options.output_settings.stats) report_stats(sink->stats(), auto_note);
}

// --measure: the first frames of the input measured, one line on standard output, nothing written.
void measure(const Options& options) {
  if (options.input == "-" && stdin_is_terminal()) {
    throw UsageError("no input: name an INPUT file or pipe a stream in (see veltrane --help)");
  }
#ifdef VELTRANE_READS_MEDIA
  if (!options.raw && options.input != "-" && (options.start || options.duration || !starts_as_y4m(options.input))) {
    MediaSource source(options.input, Trim{options.start, options.duration}, nullptr);
    print(measurement_text(measure_frames(source, options.measured_frames), false));
    return;
  }
#endif
  FileInput input(options.input);
  ByteReader reader(input);
  const DotMeasurement measured = measure_frames(*open_source(reader, options.raw), options.measured_frames);
  // A pipe is read to its end, so that the program writing into it is not cut off.
  if (options.input == "-") {
    std::vector<uint8_t> rest(size_t{1} << 16);
    while (reader.read(rest.data(), rest.size()) > 0) {
    }
  }
  print(measurement_text(measured, options.raw.has_value()));
}

void run(const std::vector<std::string>& args) {
  command_arguments = args;
  const Options options = parse_options(args);
  switch (options.command) {
    case Command::help:
      print(usage_text());
      break;
    case Command::version: {
      // The tool's own version shows even where the plug-in cannot be loaded.
      print(version_text() + "\n");
      const host::PluginModule plugin = open_plugin(VARIANT_AUTOMATIC);
      print(plugin_version_text(plugin.descriptor()));
      break;
    }
    case Command::info: {
      const int32_t variant = choose_kernels(options.kernels);
      const char* engine = choose_engine(options.engine, variant, filter_threads(options.threads) > 1);
      host::PluginModule plugin = open_plugin(variant);
      print(info_text(plugin.descriptor(), plugin_location(), variant_name(variant), engine));
      break;
    }
    case Command::demo:
      print(run_demo(options.demo_dir, open_plugin(choose_kernels(options.kernels)),
                     FilterSettings{options.th2d, options.th3d}));
      break;
    case Command::filter:
#ifdef VELTRANE_READS_MEDIA
      if (!options.inputs.empty()) {
        filter_files(options);
        return;
      }
#else
      if (!options.inputs.empty() || !options.video_codec.empty() || !options.video_options.empty() || options.start ||
          options.duration) {
        throw UsageError(
            "this build reads and writes YUV4MPEG2 only: --output-dir, --video-codec, "
            "--video-options, --start and --duration belong to the x86-64 Linux tool");
      }
#endif
      filter(options);
      return;
    case Command::measure:
      measure(options);
      break;
  }
  close_standard_output();
}

// Ends the program as a filter whose reader went away ends: by SIGPIPE where there is one.
int end_for_broken_pipe(int status) {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
#endif
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  hold_closed_standard_streams();
#ifdef SIGPIPE
  // A reader that goes away shows as a failed write, so that the run ends where it chooses.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  // So does a file grown to the size limit: the output is then cut back to whole frames.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  tool::keep_frame_buffers_in_heap();
#ifndef VELTRANE_PLUGIN_IS_DLL
  // The filter runs in this program, not in Veltrane.auf: its SSE suppression writes back with
  // ordinary stores, the same bits at a fraction of the cost where the next kernel reads them at once.
  sse_copy_back = cached_copy_blocks;
#endif
  try {
    run(std::vector<std::string>(argv + 1, argv + argc));
    return EXIT_OK;
  } catch (const BrokenPipe& error) {
    return end_for_broken_pipe(error.status());
  } catch (const ToolError& error) {
    report_failure(error.what());
    return error.status();
  } catch (const host::HostError& error) {
    report(error.what());
    return EXIT_IO_ERROR;
  } catch (const std::bad_alloc&) {
    report("out of memory");
    return EXIT_IO_ERROR;
  } catch (const std::exception& error) {
    report((std::string("internal error: ") + error.what()).c_str());
    return EXIT_IO_ERROR;
  }
}
