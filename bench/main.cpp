// One binary, one run: every figure, then the ratios. See docs/PERFORMANCE.md.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "summary.h"

namespace tlmpu_bench {
// Each is defined in its own benchmark source, so a signature changed there must be changed here
// too.
void RegisterXmlBenchmarks();
void RegisterIdentityBenchmarks();
void RegisterQueryBenchmarks();
}  // namespace tlmpu_bench

int main(int argc, char** argv) {
#if !defined(__OPTIMIZE__)
  std::fprintf(stderr, "warning: the benchmarks were built without optimisation\n");
#endif
  tlmpu_bench::RegisterXmlBenchmarks();
  tlmpu_bench::RegisterIdentityBenchmarks();
  tlmpu_bench::RegisterQueryBenchmarks();
  // Takes the flags it knows out of argv; whatever is left is unknown and ends the program before
  // anything is measured.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  tlmpu_bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
