// Loading a machine file: reading its JSON into a description and building
// the simulated machine from it, for a printer of 10k to 1M fields. The
// time per field stays the same (Google Benchmark's fitted complexity: N).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "machine_builder.h"
#include "machine_file.h"

namespace {

const std::string& MachineOfFields(int64_t fields) {
  static std::map<int64_t, std::string> texts;
  std::string& text = texts[fields];
  if (text.empty()) {
    text = R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001",
      "deviceId": "MFG:Talvo;CMD:ZUZA;MDL:Quorl120;", "fields": {)";
    for (int64_t i = 0; i < fields; ++i)
      text += (i == 0 ? "\"FX" : ", \"FX") + std::to_string(i) + "\": \"value\"";
    text += "}}]}";
  }
  return text;
}

// Reading the file alone, without building the machine.
void BM_MachineFileRead(benchmark::State& state) {
  const std::string& text = MachineOfFields(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(simmachine::ParseMachineText(text, "bench.json"));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MachineFileRead)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_MachineFileLoad(benchmark::State& state) {
  const std::string& text = MachineOfFields(state.range(0));
  for (auto _ : state) {
    simmachine::MachineDescription machine = simmachine::ParseMachineText(text, "bench.json");
    benchmark::DoNotOptimize(simmachine::BuildMachine(machine));
  }
  state.SetComplexityN(state.range(0));
  state.counters["fields"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_MachineFileLoad)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
