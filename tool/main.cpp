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
#include <vector>

#include "simd/cpu_detect.h"
#include "tool/demo/demo.h"
#include "tool/formats/foreign_formats.h"
#include "tool/formats/plain_sink.h"
#include "tool/formats/raw_io.h"
#include "tool/formats/stream_length.h"
#include "tool/formats/y4m_stream.h"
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
#include "tool/system/processors.h"
#include "tool/system/same_file.h"
#include "tool/system/standard_streams.h"
#include "tool/system/tool_error.h"
#ifdef VELTRANE_READS_MEDIA
#include "tool/media/media_run.h"
#endif
#ifndef VELTRANE_PLUGIN_IS_DLL
#include "tool/engine/tool_engine.h"
#include "tool/run/threaded_pipeline.h"
#endif

namespace {

using namespace tool;

// How many threads filter: the request, or one per processor this process may keep busy. veltrane.exe runs
// Veltrane.auf, on one thread as the editor does.
int filter_threads(int32_t requested) {
#ifdef VELTRANE_PLUGIN_IS_DLL
  if (requested > 1) throw UsageError("veltrane.exe runs Veltrane.auf on one thread, as the editor does: --threads 1");
  return 1;
#else
  if (requested > 0) return requested;
  return std::min(usable_processors(), MAX_THREADS);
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
// With --max-change auto it ends with what the measurement found and the caps did. It is what the user asked for, so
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

// The input's frames, the plain output in their own format and, where the input's length is known,
// the frames it holds: the one place that asks which format is in use (YUV4MPEG2, or raw frames of
// the size given); from here on the run, the output settings and the summary see only frames of a
// layout.
struct OpenedStream {
  std::unique_ptr<FrameSource> source;
  std::unique_ptr<PlainSink> plain_output;
  std::optional<int64_t> frames;
  std::optional<double> frame_rate;  // frames a second, where the stream says
};

OpenedStream open_stream(ByteReader& reader, const Options& options, const std::optional<int64_t>& length) {
  OpenedStream stream;
  if (options.raw) {
    stream.source = std::make_unique<RawSource>(reader, *options.raw);
    stream.plain_output = std::make_unique<RawSink>(*options.raw);
    if (length) stream.frames = raw_frames_in(*length, *options.raw);
    return stream;
  }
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
  stream.plain_output = std::make_unique<Y4mSink>(y4m->header());
  if (length) stream.frames = y4m_frames_in(*length, y4m->header());
  stream.frame_rate = header_frame_rate(y4m->header().line);
  stream.source = std::move(y4m);
  return stream;
}

// How a stream is filtered: the plug-in itself, frame by frame (filter_host, started), or the tool's
// plane path on the threads, with the column engine of the chosen kernels (tool/kernel_choice.h).
struct FilterRun {
  int threads = 1;
  KernelChoice kernels;
  FilterSettings settings;
  host::StandInHost* filter_host = nullptr;
};

FilterResult run_filter(FrameSource& source, FrameSink& sink, const FilterRun& run, OutputStream& out,
                        Progress& progress) {
#ifdef VELTRANE_PLUGIN_IS_DLL
  // veltrane.exe has the plug-in run alone (filter_threads).
  return filter_stream(source, sink, *run.filter_host, out, progress, UnfilteredFrames::out_of_memory,
                       run.settings.still_areas);
#else
  if (run.kernels.plugin_run) {
    return filter_stream(source, sink, *run.filter_host, out, progress, UnfilteredFrames::out_of_memory,
                         run.settings.still_areas);
  }
  const column_engine engine = fill_column_engine(run.kernels.variant, run.kernels.avx2);
  return filter_stream_threaded(source, sink, ThreadedFilter{run.threads, engine, run.settings}, out, progress);
#endif
}

FilterRun prepare_run(const Options& options, std::optional<host::PluginModule>& plugin) {
  FilterRun run;
  run.threads = filter_threads(options.threads);
  run.kernels = choose_kernels(options.kernels, run.threads);
  // The plug-in's output is the plug-in's alone, whatever --still says.
  const bool still_areas =
      !options.plugin_output &&
      (options.still == StillMode::on || (options.still == StillMode::with_auto && options.max_change_auto));
  run.settings = FilterSettings{options.th2d, options.th3d, still_areas};
  if (run.kernels.plugin_run) plugin = open_plugin(run.kernels.variant);
  return run;
}

// --max-change auto's caps for a run: the source the run takes, which reads ahead of `source` (on a
// reading of its own, `lead`, where the input can be read twice; by holding frames otherwise), and
// the caps the output stage applies. Empty where auto is off.
struct AutoCaps {
  std::unique_ptr<AutoCapSource> source;
  std::shared_ptr<CapsByFrame> caps;
};

AutoCaps auto_caps_for(const Options& options, FrameSource& source, std::unique_ptr<FrameSource> lead,
                       Progress& progress) {
  AutoCaps auto_caps;
  if (!options.max_change_auto) return auto_caps;
  auto_caps.caps = std::make_shared<CapsByFrame>();
  const FrameLayout& layout = source.layout();
  const CapScale scale =
      layout.kind == FrameKind::planar ? CapScale::for_bit_depth(layout.bit_depth) : CapScale::editor_units();
  auto_caps.source = std::make_unique<AutoCapSource>(source, std::move(lead), options.measured_frames, scale,
                                                     auto_caps.caps, progress);
  return auto_caps;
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
void filter_file(const Options& options, OutputCreation creation, const FilterRun& prepared,
                 std::optional<host::PluginModule> plugin) {
  FilterRun run = prepared;
  catch_stop_requests();
  MediaRun media(
      options.input, options.output, creation,
      MediaChoices{Trim{options.start, options.duration}, VideoEncoding{options.video_codec, options.video_options}},
      [](const std::string& note) { report(note.c_str()); });
  Progress progress(choose_progress_display(options.quiet, options.progress, stderr_is_terminal()), stderr);
  if (const std::optional<int64_t> frames = media.source().expected_frames()) progress.expect_frames(*frames);
  if (media.source().frame_rate().num > 0) progress.set_frame_rate(av_q2d(media.source().frame_rate()));
  // A file is read ahead on a reading of its own; a pipe's frames wait in memory.
  AutoCaps auto_caps =
      auto_caps_for(options, media.source(), options.input == "-" ? nullptr : media.second_reading(), progress);
  OutputStage sink(std::make_unique<Y4mSink>(media.source().header()), options.output_settings, auto_caps.caps);
  std::unique_ptr<host::StandInHost> filter_host;
  if (plugin) {
    filter_host = start_host(std::move(*plugin), media.source().width(), media.source().height(), run.settings);
    run.filter_host = filter_host.get();
  }
  FrameSource& frames = auto_caps.source ? static_cast<FrameSource&>(*auto_caps.source) : media.source();
  FilterResult result;
  try {
    result = run_filter(frames, sink, run, media.output(), progress);
    media.finish();
  } catch (...) {
    progress.finish();
    note_after_failure = media.end_after_failure();
    throw;
  }
  const std::string auto_note = auto_caps.source ? auto_caps.source->note() : "";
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
    filter_file(options, creation, run, std::move(plugin));
    return;
  }
#endif

  catch_stop_requests();
  FileInput input(options.input);
  ByteReader reader(input);
  const std::optional<int64_t> input_length = input.length_at_open();
  OpenedStream stream = open_stream(reader, options, input_length);
  FrameSource& source = *stream.source;
  Progress progress(choose_progress_display(options.quiet, options.progress, stderr_is_terminal()), stderr);
  if (stream.frames) progress.expect_frames(*stream.frames);
  if (stream.frame_rate) progress.set_frame_rate(*stream.frame_rate);
  // --max-change auto reads a regular file ahead on a reading of its own, a pipe by holding frames.
  std::unique_ptr<FileInput> lead_input;
  std::unique_ptr<ByteReader> lead_reader;
  std::unique_ptr<FrameSource> lead;
  if (options.max_change_auto && input_length && options.input != "-") {
    lead_input = std::make_unique<FileInput>(options.input);
    lead_reader = std::make_unique<ByteReader>(*lead_input);
    lead = open_source(*lead_reader, options.raw);
  }
  AutoCaps auto_caps = auto_caps_for(options, source, std::move(lead), progress);
  FrameSource& frames = auto_caps.source ? static_cast<FrameSource&>(*auto_caps.source) : source;
  OutputStage sink(std::move(stream.plain_output), options.output_settings, auto_caps.caps);
  FileOutput output(options.output, creation, existing_output_refusal(options.output, options.overwrite));
  std::unique_ptr<host::StandInHost> filter_host;
  if (plugin) {
    filter_host = start_host(std::move(*plugin), frames.width(), frames.height(), run.settings);
    run.filter_host = filter_host.get();
  }

  FilterResult result;
  try {
    result = run_filter(frames, sink, run, output, progress);
    output.close();
  } catch (...) {
    progress.finish();
    throw;
  }
  const std::string auto_note = auto_caps.source ? auto_caps.source->note() : "";
  progress.finish_with_summary(result.pixels_changed, int64_t{frames.width()} * frames.height(), auto_note);
  if (options.output_settings.stats) report_stats(sink.stats(), auto_note);
}

// --measure: the first frames of the input measured, one line on standard output, nothing written.
void measure(const Options& options) {
  if (options.input == "-" && stdin_is_terminal()) {
    throw UsageError("no input: name an INPUT file or pipe a stream in (see veltrane --help)");
  }
  catch_stop_requests();
  Progress progress(choose_progress_display(options.quiet, options.progress, stderr_is_terminal()), stderr);
#ifdef VELTRANE_READS_MEDIA
  if (!options.raw && options.input != "-" && (options.start || options.duration || !starts_as_y4m(options.input))) {
    MediaSource source(options.input, Trim{options.start, options.duration}, nullptr);
    DotMeasurement measured;
    try {
      measured = measure_frames(source, options.measured_frames, progress);
    } catch (...) {
      progress.finish();
      throw;
    }
    progress.finish();
    print(measurement_text(measured, false));
    return;
  }
#endif
  FileInput input(options.input);
  ByteReader reader(input);
  DotMeasurement measured;
  try {
    measured = measure_frames(*open_source(reader, options.raw), options.measured_frames, progress);
  } catch (...) {
    progress.finish();
    throw;
  }
  progress.finish();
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
      const int threads = filter_threads(options.threads);
      const KernelChoice kernels = choose_kernels(options.kernels, threads);
      host::PluginModule plugin = open_plugin(kernels.variant);
      print(info_text(plugin.descriptor(), plugin_location(), variant_name(kernels.variant), kernels.engine_name) +
            threads_info_text(threads, options.threads > 0));
      break;
    }
    case Command::demo: {
      const KernelChoice kernels = choose_kernels(options.kernels, 1);
      if (!kernels.plugin_run)
        throw UsageError("--demo runs the plug-in itself, which has no AVX2 code: --kernels sse");
      print(run_demo(options.demo_dir, open_plugin(kernels.variant), FilterSettings{options.th2d, options.th3d}));
      break;
    }
    case Command::filter:
#ifdef VELTRANE_READS_MEDIA
      if (!options.inputs.empty()) {
        filter_files(options);
        return;
      }
#endif
      filter(options);
      return;
    case Command::measure:
      measure(options);
      break;
  }
  // A request that came while a command that writes no video ran (Windows catches them from the
  // start) still ends the program as interrupted.
  if (const int signal = stop_signal()) throw Interrupted(signal, 0);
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
