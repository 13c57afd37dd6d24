#pragma once

// Console output as usual, plus the median of every benchmark run with
// repetitions, so that ratios are taken from medians rather than from one run.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quendrix::bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      if (run.error_occurred) continue;
      const std::string& args = run.run_name.args;
      micros_[run.run_name.function_name + (args.empty() ? "" : "/" + args)] =
          run.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }

  // The median wall time of a benchmark ("BM_Name/arg/arg") in microseconds,
  // when it ran without error.
  std::optional<double> median_us(const std::string& name) const {
    const auto found = micros_.find(name);
    if (found == micros_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, double> micros_;
};

}  // namespace quendrix::bench
