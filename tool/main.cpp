// veltrane [OPTIONS] [INPUT|-] [OUTPUT|-]: the Quillmere dot-crawl filter for YUV4MPEG2 streams.
//
// Standard output carries video only; messages, one line each, and progress go to standard error.
// --help, --version and --info, which produce no video, print to standard output.

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "simd/cpu_detect.h"
#include "tool/byte_streams.h"
#include "tool/demo.h"
#include "tool/filter_pipeline.h"
#include "tool/heap_tuning.h"
#include "tool/info.h"
#include "tool/kernel_choice.h"
#include "tool/options.h"
#include "tool/plugin_source.h"
#include "tool/tool_error.h"

namespace {

using namespace tool;

void print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void filter(const Options& options) {
  if (same_file(options.input, options.output)) throw UsageError("input and output are the same file");
  if (options.input == "-" && stdin_is_terminal()) {
    throw UsageError("no input: name an INPUT file or pipe a stream in (see veltrane --help)");
  }
  if (options.output == "-" && stdout_is_terminal()) {
    throw UsageError("refusing to write video to a terminal: name an OUTPUT file or redirect standard output");
  }
  choose_kernels(options.kernels);
  host::PluginModule plugin = open_plugin();

  FileInput input(options.input);
  ByteReader reader(input);
  std::unique_ptr<FrameCodec> codec;
  if (options.raw) {
    codec = std::make_unique<RawCodec>(reader, *options.raw);
  } else {
    codec = std::make_unique<Y4mCodec>(reader);
  }
  FileOutput output(options.output);
  std::unique_ptr<host::StandInHost> filter_host =
      start_host(std::move(plugin), codec->width(), codec->height(), FilterSettings{options.th2d, options.th3d});

  Progress progress(!options.quiet && stderr_is_terminal(), stderr);
  try {
    filter_stream(*codec, *filter_host, output, progress);
  } catch (...) {
    progress.finish();
    // The frames written so far are whole; let them out before the problem is reported.
    try {
      output.flush();
    } catch (const ToolError&) {
    }
    throw;
  }
  progress.finish();
  output.close();
}

int run(const std::vector<std::string>& args) {
  const Options options = parse_options(args);
  switch (options.command) {
    case Command::help:
      print(usage_text());
      break;
    case Command::version:
      print(version_text() + "\n");
      break;
    case Command::info: {
      const int32_t variant = choose_kernels(options.kernels);
      host::PluginModule plugin = open_plugin();
      print(info_text(plugin.descriptor(), plugin_location(), variant_name(variant)));
      break;
    }
    case Command::demo:
      choose_kernels(options.kernels);
      print(run_demo(options.demo_dir, open_plugin(), FilterSettings{options.th2d, options.th3d}));
      break;
    case Command::filter:
      filter(options);
      break;
  }
  return EXIT_OK;
}

void report(const char* message) {
  std::fprintf(stderr, "veltrane: %s\n", message);
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A reader that goes away is a write error to report, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  tool::keep_frame_buffers_in_heap();
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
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
