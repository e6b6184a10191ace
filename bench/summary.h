// The figures of one run side by side: a console reporter that also keeps
// every result and, at the end, prints the ratios the goals are stated in.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tlmpu_bench {

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // Prints the tables; call after RunSpecifiedBenchmarks.
  void PrintSummary() const;

 private:
  // CPU nanoseconds per iteration by benchmark name: the median when the run
  // was repeated, else the one run.
  std::map<std::string, double> nanoseconds_;
  std::map<std::string, double> medians_;
  std::map<std::string, std::map<std::string, double>> counters_;
  double Figure(const std::string& name) const;
};

}  // namespace tlmpu_bench
