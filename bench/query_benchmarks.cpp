// One whole ZUZA status query, as a status monitor makes it all day: MID
// read with pulowGetZUZALong from a printer at USB001 that answers at once,
// plain and inside an IVEC job. The pauses the protocol mandates run on the
// simulated clock, so the time measured is the CPU work of the library and
// of the simulated machine and printer under it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench_heap.h"
#include "printer/core/ivec_engine.h"
#include "printer/core/zuza_engine.h"
#include "printer/usb_printer.h"
#include "tlmpu/tlmpu.h"
#include "win32/machine.h"

namespace tlmpu_bench {
namespace {

constexpr const char* kZuzaPrinterId = "MFG:Talvo;CMD:ZUZA,VKL;MDL:Virtual Printer;";
constexpr const char* kIvecPrinterId = "MFG:Talvo;CMD:ZUZA,IVEC,VKL;MDL:Virtual Printer;";

template <class Engine>
void SpeakWith(simprinter::UsbPrinter& printer) {
  auto engine = std::make_shared<Engine>();
  engine->SetField("MID", "VX-2201");
  printer.SetProtocol(engine);
}

void BM_StatusQuery(benchmark::State& state, bool ivec) {
  winsim::ResetMachine();
  winsim::UsePrivateNamedObjectRoot();
  winsim::EnableCallLog(false);  // the log would be measured with every call
  winsim::SetVersion(5, 1, VER_PLATFORM_WIN32_NT);
  simprinter::UsbPrinter& printer = simprinter::AttachUsbPrinter(1);
  printer.SetDeviceId(ivec ? kIvecPrinterId : kZuzaPrinterId);
  if (ivec)
    SpeakWith<simprinter::IvecEngine>(printer);
  else
    SpeakWith<simprinter::ZuzaEngine>(printer);

  PortHandle* handle = puOpenPort("USB001", 0);
  char output[64];
  uint32_t length = 0;
  // The first query also reads the device ID to learn the command sets;
  // every later one uses the handle's cache, as a monitor's polls do.
  if (handle == nullptr || pulowGetZUZALong(handle, "MID", output, sizeof output, &length) != 1) {
    state.SkipWithError("the status query failed");
    if (handle != nullptr)
      puClose(handle);
    winsim::ResetMachine();
    return;
  }
  bool ok = true;
  uint64_t allocations = HeapAllocationCount();
  uint64_t start = winsim::Now();
  for (auto _ : state) {
    ok = pulowGetZUZALong(handle, "MID", output, sizeof output, &length) == 1 && ok;
    printer.ClearRecords();  // what reached the printer would pile up
  }
  state.counters["heap_blocks"] = benchmark::Counter(
      static_cast<double>(HeapAllocationCount() - allocations), benchmark::Counter::kAvgIterations);
  state.counters["virtual_ms"] = benchmark::Counter(static_cast<double>(winsim::Now() - start),
                                                    benchmark::Counter::kAvgIterations);
  if (!ok || std::strcmp(output, "VX-2201") != 0)
    state.SkipWithError("the status query failed");
  puClose(handle);
  winsim::ResetMachine();
}

}  // namespace

void RegisterQueryBenchmarks() {
  benchmark::RegisterBenchmark("StatusQuery/usb", BM_StatusQuery, false);
  benchmark::RegisterBenchmark("StatusQuery/usb_ivec", BM_StatusQuery, true);
}

}  // namespace tlmpu_bench
