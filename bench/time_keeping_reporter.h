// The console table as usual, and every benchmark's real and CPU time kept for the ratio
// tables a program prints after the run: the median of the repetitions (one repetition
// unless --benchmark_repetitions says more). Real time includes waiting for the disk, which
// other processes share; CPU time does not.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TimeKeepingReporter : public benchmark::ConsoleReporter {
 public:
  struct Times {
    double real, cpu;
  };

  TimeKeepingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Kept& kept = kept_[run.run_name.str()];
      if (median) {
        kept.median = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      } else {
        kept.real.push_back(run.GetAdjustedRealTime());
        kept.cpu.push_back(run.GetAdjustedCPUTime());
      }
    }
  }

  // numerator / denominator by the named benchmarks' median times; NaN where either did not
  // run (filtered out, or failed).
  Times Ratio(const std::string& numerator, const std::string& denominator) const {
    const Times top = Median_Of(numerator);
    const Times bottom = Median_Of(denominator);
    return {top.real / bottom.real, top.cpu / bottom.cpu};
  }

 private:
  struct Kept {
    std::vector<double> real, cpu;
    Times median{-1, -1};  // from the aggregate, where reported
  };

  Times Median_Of(const std::string& name) const {
    const auto kept = kept_.find(name);
    if (kept == kept_.end()) return {NAN, NAN};
    if (kept->second.median.real >= 0) return kept->second.median;
    return {Middle(kept->second.real), Middle(kept->second.cpu)};
  }

  static double Middle(std::vector<double> times) {
    if (times.empty()) return NAN;
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
  }

  std::map<std::string, Kept> kept_;
};
