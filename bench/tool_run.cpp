/*
 * Runs a clip through the filter inside this process and measures wall and processor time, by two
 * routes that share the same kinds of reader, source, sink and /dev/null output. run_tool drives a
 * copy of the plug-in's descriptor whose func_proc is swapped for a timing wrapper or a stub;
 * run_frame_path takes the threaded pipeline and no descriptor. The wrapper works through unlocked
 * file-wide variables, so run_tool calls must not overlap.
 */
#include "bench/tool_run.h"

#include <chrono>
#include <ctime>

#include "host/stand_in_host.h"
#include "plugin/plugin.h"
#include "tool/engine/tool_engine.h"
#include "tool/formats/frame_source.h"
#include "tool/formats/y4m_stream.h"
#include "tool/run/filter_pipeline.h"
#include "tool/run/progress.h"
#include "tool/run/threaded_pipeline.h"
#include "tool/system/byte_streams.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Sum over the timed calls of one run: three calls of 2 ms leave 0.006. run_tool clears it, or a
// second run would add to the first.
double func_proc_seconds = 0;
filter_proc_fn shipped_func_proc = nullptr;

int32_t timed_func_proc(FILTER* fp, FILTER_PROC_INFO* info) {
  const Clock::time_point start = Clock::now();
  const int32_t result = shipped_func_proc(fp, info);
  func_proc_seconds += std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

int32_t untouched_func_proc(FILTER* fp, FILTER_PROC_INFO* info) {
  (void)fp;
  (void)info;
  return 1;
}

// The shipped descriptor with func_proc replaced; it must outlive every module made from it.
const FILTER_DLL* descriptor_for(Plugin plugin) {
  static FILTER_DLL timed = *GetFilterTable();
  static FILTER_DLL untouched = *GetFilterTable();
  // Read from the plug-in's own table, which stays unchanged since both statics are copies. Were
  // the wrapper stored in that table, the next call would fetch it here and it would call itself
  // without end.
  shipped_func_proc = GetFilterTable()->func_proc;
  timed.func_proc = timed_func_proc;
  untouched.func_proc = untouched_func_proc;
  return plugin == Plugin::real ? &timed : &untouched;
}

// Counts every thread of the process: four workers busy for 2 s add about 8 s.
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

ToolRun run_tool(const std::string& clip_path, Plugin plugin) {
  const Clock::time_point start = Clock::now();
  const double cpu_start = process_cpu_seconds();
  func_proc_seconds = 0;

  tool::FileInput input(clip_path);
  tool::ByteReader reader(input);
  tool::Y4mSource source(reader);
  tool::Y4mSink sink(source.header());
  tool::FileOutput output("/dev/null");
  std::unique_ptr<host::StandInHost> filter_host =
      tool::start_host(host::PluginModule::from_descriptor(descriptor_for(plugin)), source.width(), source.height(),
                       tool::FilterSettings{});
  tool::Progress progress(false, stderr);
  const tool::FilterResult result = tool::filter_stream(source, sink, *filter_host, output, progress);
  output.close();
  // Destroyed before the clocks are read, so the host's teardown counts in both times.
  filter_host.reset();

  ToolRun run;
  run.frames = result.frames;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu_seconds = process_cpu_seconds() - cpu_start;
  run.func_proc_seconds = plugin == Plugin::real ? func_proc_seconds : 0;
  return run;
}

ToolRun run_frame_path(const std::string& clip_path, int32_t threads, int32_t variant) {
  const Clock::time_point start = Clock::now();
  const double cpu_start = process_cpu_seconds();
  tool::FileInput input(clip_path);
  tool::ByteReader reader(input);
  tool::Y4mSource source(reader);
  tool::Y4mSink sink(source.header());
  tool::FileOutput output("/dev/null");
  tool::Progress progress(false, stderr);
  const tool::FilterResult result = tool::filter_stream_threaded(
      source, sink, tool::ThreadedFilter{threads, tool::fill_column_engine(variant, false), {}}, output, progress);
  output.close();
  // func_proc_seconds keeps its default 0, as no func_proc is timed on this route.
  ToolRun run;
  run.frames = result.frames;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu_seconds = process_cpu_seconds() - cpu_start;
  return run;
}

}  // namespace bench
