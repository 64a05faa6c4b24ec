// Everything one benchmark run measured, printed as one table and written as JSON.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/measurements.h"
#include "bench/throughput.h"

namespace bench {

// One Google Benchmark case: seconds per iteration and its counters.
struct CaseResult {
  double seconds = 0;
  double cpu_seconds = 0;
  int64_t iterations = 0;
  std::map<std::string, double> counters;
  std::string error;  // empty when the case ran
};

struct Results {
  std::string processor;
  std::string load_before, load_after;      // the machine's load average around the run
  std::vector<std::string> variants;        // the variants this processor runs
  std::vector<std::string> variants_not;    // and those it does not
  std::map<std::string, CaseResult> cases;  // by Google Benchmark name
  std::vector<InstructionCount> counts;
  std::vector<FrameTime> i686_times;
  FfmpegComparison ffmpeg;
  Throughput throughput;
};

// A performance target, checked on this run's figures.
struct Ratio {
  std::string what;
  bool measured = false;
  double value = 0;
  std::string target;  // e.g. ">= 3"
  bool met = false;
};
std::vector<Ratio> ratios_of(const Results& results);

std::string table_of(const Results& results, const std::vector<Ratio>& ratios);
std::string json_of(const Results& results, const std::vector<Ratio>& ratios);

}  // namespace bench
