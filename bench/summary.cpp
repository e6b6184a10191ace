/*
 * Collects results while the benchmarks run and turns them into comparison tables afterwards.
 * ReportRuns files each result under its benchmark name, and PrintSummary rebuilds the same names
 * to look the figures up through Figure. The names must therefore match the registered ones
 * exactly; a figure that is not found reads as 0, and rows that depend on it are left out.
 */
#include "summary.h"

#include <cstdio>

#include "status_documents.h"

namespace tlmpu_bench {
namespace {

// The adjusted time is per iteration in the run's own unit. Dividing by the unit's multiplier
// gives seconds: 2 ms is 2 / 1e3 = 0.002 s, then 2e6 ns.
double Nanoseconds(const benchmark::BenchmarkReporter::Run& run) {
  return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
}

const char* Verdict(bool met) {
  return met ? "met" : "NOT met";
}

}  // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // A failed run stores nothing, so its rows drop out of the tables instead of showing a false
    // time.
    if (run.error_occurred)
      continue;
    // This name lacks the aggregate suffix, so a median is filed under the same key as the runs it
    // summarises. Other aggregates, such as the mean or a complexity fit, are not kept.
    std::string name = run.run_name.str();
    if (run.run_type == Run::RT_Aggregate) {
      if (run.aggregate_name == "median")
        medians_[name] = Nanoseconds(run);
      continue;
    }
    // Repetitions share a name, so the last one overwrites the earlier ones, here and in the
    // counters.
    nanoseconds_[name] = Nanoseconds(run);
    for (const auto& [key, counter] : run.counters)
      counters_[name][key] = counter.value;
  }
}

// Returns 0 for a name without a result, as after a filtered run; callers test for that before
// they divide.
double SummaryReporter::Figure(const std::string& name) const {
  auto median = medians_.find(name);
  if (median != medians_.end())
    return median->second;
  auto one = nanoseconds_.find(name);
  return one == nanoseconds_.end() ? 0 : one->second;
}

void SummaryReporter::PrintSummary() const {
  std::printf("\nGetStatusResponse, the four fields answered: CPU ns per document%s\n",
              medians_.empty() ? "" : " (medians)");
  std::printf("%-14s %6s %8s %8s %8s %8s %8s | %9s %9s %9s %6s\n", "document", "bytes", "limit",
              "pugixml", "pugi-min", "scanner", "scan", "x pugixml", "x limit", "scan/lim",
              "blocks");
  for (StatusDocumentSize size : kStatusDocumentSizes) {
    std::string base = std::string("GetStatus/") + StatusDocumentLabel(size) + "/";
    double limit = Figure(base + "limit");
    double pugixml = Figure(base + "pugixml");
    double minimal = Figure(base + "pugixml_minimal");
    double scanner = Figure(base + "scanner");
    // These four are needed for the ratios. The scan-only figure is not tested, so without it the
    // row still prints, with 0 in both scan columns.
    if (limit == 0 || pugixml == 0 || minimal == 0 || scanner == 0)
      continue;
    double best = pugixml < minimal ? pugixml : minimal;
    auto counters = counters_.find(base + "scanner");
    double blocks = 0;
    if (counters != counters_.end() && counters->second.count("heap_blocks") != 0)
      blocks = counters->second.at("heap_blocks");
    double scan = Figure(base + "scan_only");
    std::printf("%-14s %6zu %8.0f %8.0f %8.0f %8.0f %8.0f | %8.2fx %8.2fx %8.2fx %6.2f\n",
                StatusDocumentLabel(size), GetStatusDocument(size).text.size(), limit, pugixml,
                minimal, scanner, scan, best / scanner, scanner / limit, scan / limit, blocks);
  }
  std::printf(
      "x pugixml: how many times faster than the faster pugixml setting; x limit: scanner time\n"
      "over the limit (one memcpy of the document, memchr to every \"<\"); blocks: heap blocks\n"
      "per document. \"scan\" is XmlEvaluateQuery alone on a query built once; scan/lim is it\n"
      "over the limit.\n");

  // The goals: faster than the faster pugixml setting by these factors, and
  // within three times the limit, on every document.
  struct Goal {
    StatusDocumentSize size;
    double timesPugixml;
  };
  const Goal kGoals[] = {{StatusDocumentSize::kSmall, 2},
                         {StatusDocumentSize::kMedium, 2},
                         {StatusDocumentSize::kLarge, 5},
                         {StatusDocumentSize::kElements, 2}};
  constexpr double kTimesLimit = 3;
  std::printf("\nGoals (the scanner against the faster pugixml setting and the limit):\n");
  for (const Goal& goal : kGoals) {
    std::string base = std::string("GetStatus/") + StatusDocumentLabel(goal.size) + "/";
    double pugixml = Figure(base + "pugixml");
    double minimal = Figure(base + "pugixml_minimal");
    // If either pugixml figure is missing, best comes out as 0, so the test below covers both
    // settings.
    double best = pugixml < minimal ? pugixml : minimal;
    double scanner = Figure(base + "scanner");
    double limit = Figure(base + "limit");
    if (scanner == 0 || best == 0 || limit == 0)
      continue;
    // The verdicts use the unrounded ratios, so 1.996 against a goal of 2 prints as 2.00x and
    // still NOT met. With pugixml at 9000 and 6000 ns, the scanner at 2500 and the limit at 1000,
    // the ratios are 2.40 and 2.50: both goals are met for the small document, but the large one
    // would miss its factor of 5.
    std::printf("  %-14s %gx pugixml: %-7s (%.2fx)   within %gx of the limit: %-7s (%.2fx)\n",
                StatusDocumentLabel(goal.size), goal.timesPugixml,
                Verdict(best / scanner >= goal.timesPugixml), best / scanner, kTimesLimit,
                Verdict(scanner / limit <= kTimesLimit), scanner / limit);
  }

  std::printf("\nDevice ID tests over a 1 KB device ID: CPU ns per call\n");
  // The second entry is a prefix, completed below with library or reference. One CommandSets
  // iteration makes all three tests, so its figure is their sum.
  const char* const kIdentity[][2] = {
      {"FindText, the model's token near the end", "FindText/model/"},
      {"FindText, a token that is absent", "FindText/absent/"},
      {"IVEC, IVECPLI and PLI (with the model table)", "CommandSets/"}};
  for (const auto& [label, base] : kIdentity) {
    double library = Figure(std::string(base) + "library");
    double reference = Figure(std::string(base) + "reference");
    if (library == 0 || reference == 0)
      continue;
    std::printf("%-46s library %8.0f  byte-by-byte %8.0f  %6.1fx faster\n", label, library,
                reference, reference / library);
  }

  std::printf("\nOne ZUZA status query (MID) at USB001, printer answering at once\n");
  const char* const kQueries[][2] = {{"plain ZUZA", "StatusQuery/usb"},
                                     {"inside an IVEC job", "StatusQuery/usb_ivec"}};
  // These are complete benchmark names. The counters are averages per query, and the virtual
  // milliseconds come from the simulated clock, so they are not part of the CPU time beside them.
  for (const auto& [label, name] : kQueries) {
    auto counters = counters_.find(name);
    if (Figure(name) == 0 || counters == counters_.end())
      continue;
    std::printf("%-20s CPU %8.0f ns per query, %5.2f heap blocks, %6.0f virtual ms\n", label,
                Figure(name),
                counters->second.count("heap_blocks") ? counters->second.at("heap_blocks") : 0.0,
                counters->second.count("virtual_ms") ? counters->second.at("virtual_ms") : 0.0);
  }
}

}  // namespace tlmpu_bench
