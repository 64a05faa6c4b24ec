// veltrane [OPTIONS] [INPUT|-] [OUTPUT|-]: the Quillmere dot-crawl filter for YUV4MPEG2 streams.
//
// Standard output carries video only; messages, one line each, and progress go to standard error.
// --help, --version and --info, which produce no video, print to standard output.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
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

// The --stats line goes to standard error, whatever --quiet says: standard output carries video.
// With --max-change auto it ends with what the measurement found and the caps did. It is what the user asked for, so
// a line that cannot be written fails the run as a lost frame would.
void report_stats(const ChangeStats& stats, const std::string& auto_note) {
  const std::string line = stats.line() + (auto_note.empty() ? "" : "; " + auto_note);
  if (std::fprintf(stderr, "veltrane: %s\n", line.c_str()) < 0 || std::fflush(stderr) != 0) {
    throw_write_failure("standard error");
  }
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
  FilterRun run;
  run.threads = filter_threads(options.threads);
  run.variant = choose_kernels(options.kernels);
  choose_engine(options.engine, run.variant, run.threads > 1);
  run.settings = FilterSettings{options.th2d, options.th3d};
  std::optional<host::PluginModule> plugin;
  if (run.threads == 1) plugin = open_plugin(run.variant);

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
      // Said again with the names given, so that the command it shows can be run as it stands.
      throw InputError(foreign_input_message(refused.format(), options.input, options.output));
    }
    if (input_length) expected_frames = y4m_frames_in(*input_length, y4m->header());
    header = &y4m->header();
    source = std::move(y4m);
  }
  Progress progress(choose_progress_display(options.quiet, options.progress, stderr_is_terminal()), stderr);
  if (expected_frames) progress.expect_frames(*expected_frames);
  // --max-change auto reads a regular file ahead on a reading of its own, a pipe by holding frames.
  std::unique_ptr<FileInput> lead_input;
  std::unique_ptr<ByteReader> lead_reader;
  std::unique_ptr<AutoCapSource> auto_caps;
  std::shared_ptr<CapsByFrame> caps;
  if (options.max_change_auto) {
    std::unique_ptr<FrameSource> lead;
    if (input_length && options.input != "-") {
      lead_input = std::make_unique<FileInput>(options.input);
      lead_reader = std::make_unique<ByteReader>(*lead_input);
      lead = open_source(*lead_reader, options.raw);
    }
    caps = std::make_shared<CapsByFrame>();
    const CapScale scale =
        header ? CapScale::for_bit_depth(header->layout.colour->bit_depth) : CapScale::editor_units();
    auto_caps =
        std::make_unique<AutoCapSource>(*source, std::move(lead), options.measured_frames, scale, caps, progress);
  }
  FrameSource& frames = auto_caps ? static_cast<FrameSource&>(*auto_caps) : *source;
  std::unique_ptr<OutputStage> sink =
      header ? std::make_unique<OutputStage>(std::make_unique<Y4mSink>(*header), options.output_settings, caps)
             : std::make_unique<OutputStage>(std::make_unique<RawSink>(*options.raw), options.output_settings, caps);
  FileOutput output(options.output, creation);
  std::unique_ptr<host::StandInHost> filter_host;
  if (plugin) {
    filter_host = start_host(std::move(*plugin), frames.width(), frames.height(), run.settings);
    run.filter_host = filter_host.get();
  }

  FilterResult result;
  try {
    result = run_filter(frames, *sink, run, output, progress);
    output.close();
  } catch (...) {
    progress.finish();
    throw;
  }
  const std::string auto_note = auto_caps ? auto_caps->note() : "";
  progress.finish_with_summary(result.pixels_changed, int64_t{frames.width()} * frames.height(), auto_note);
  if (options.output_settings.stats) report_stats(sink->stats(), auto_note);
}

// --measure: the first frames of the input measured, one line on standard output, nothing written.
void measure(const Options& options) {
  if (options.input == "-" && stdin_is_terminal()) {
    throw UsageError("no input: name an INPUT file or pipe a stream in (see veltrane --help)");
  }
  catch_stop_requests();
  FileInput input(options.input);
  ByteReader reader(input);
  Progress progress(choose_progress_display(options.quiet, options.progress, stderr_is_terminal()), stderr);
  DotMeasurement measured;
  try {
    measured = measure_frames(*open_source(reader, options.raw), options.measured_frames, progress);
  } catch (...) {
    progress.finish();
    throw;
  }
  progress.finish();
  print(measurement_text(measured, options.raw.has_value()));
}

void run(const std::vector<std::string>& args) {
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
    report(error.what());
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
