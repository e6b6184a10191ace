// The work whose instruction counts CI holds to the thresholds in
// bench/instruction_thresholds.txt (scripts/check-instructions.sh): the
// GetStatus parser on the four benchmark documents and one plain and one
// IVEC status query. Run under callgrind with collection off at start; each
// workload runs once untimed (the first call binds symbols and fills the
// handle's caches), then kRuns times with collection on, and its counts are
// dumped under its name. Outside valgrind the requests do nothing. The heap
// is the benchmarks' (bench_heap.cpp), so the counts are those of the
// GetStatus benchmarks.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ivec/ivec_responses.h"
#include "printer/core/ivec_engine.h"
#include "printer/core/zuza_engine.h"
#include "printer/usb_printer.h"
#include "status_documents.h"
#include "tlmpu/tlmpu.h"
#include "win32/machine.h"

namespace {

// The script divides each dump by this.
constexpr int kRuns = 10;

// A workload name given on the command line runs that one alone (to look
// at its profile); none runs them all.
const char* only = nullptr;

template <class Work>
bool Measure(const std::string& name, Work work) {
  if (only != nullptr && name != only)
    return true;
  if (!work())
    return false;
  CALLGRIND_TOGGLE_COLLECT;
  bool ok = true;
  for (int i = 0; i < kRuns; ++i)
    ok = work() && ok;
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT(name.c_str());
  return ok;
}

bool ParseDocument(tlmpu_bench::StatusDocumentSize size) {
  const tlmpu_bench::StatusDocument& d = tlmpu_bench::GetStatusDocument(size);
  std::vector<char> status(d.readData.size() + 1);
  return Measure(std::string("scanner/") + tlmpu_bench::StatusDocumentLabel(size), [&] {
    uint32_t count = 0, other = 0;
    return tlmpu::IvecParseGetStatusResponse(d.text.data(), static_cast<uint32_t>(d.text.size()),
                                             status.data(), static_cast<uint32_t>(status.size()),
                                             &count, &other) == 1 &&
           count == d.readData.size();
  });
}

template <class Engine>
bool StatusQuery(const char* name, const char* deviceId) {
  winsim::ResetMachine();
  winsim::UsePrivateNamedObjectRoot();
  winsim::EnableCallLog(false);
  winsim::SetVersion(5, 1, VER_PLATFORM_WIN32_NT);
  simprinter::UsbPrinter& printer = simprinter::AttachUsbPrinter(1);
  printer.SetDeviceId(deviceId);
  auto engine = std::make_shared<Engine>();
  engine->SetField("MID", "VX-2201");
  printer.SetProtocol(engine);
  PortHandle* handle = puOpenPort("USB001", 0);
  if (handle == nullptr)
    return false;
  bool ok = Measure(std::string("query/") + name, [&] {
    char output[64] = {};
    uint32_t length = 0;
    bool answered = pulowGetZUZALong(handle, "MID", output, sizeof output, &length) == 1 &&
                    std::strcmp(output, "VX-2201") == 0;
    printer.ClearRecords();
    return answered;
  });
  puClose(handle);
  winsim::ResetMachine();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1)
    only = argv[1];
  bool ok = true;
  for (tlmpu_bench::StatusDocumentSize size : tlmpu_bench::kStatusDocumentSizes)
    ok = ParseDocument(size) && ok;
  ok =
      StatusQuery<simprinter::ZuzaEngine>("plain", "MFG:Talvo;CMD:ZUZA,VKL;MDL:Virtual Printer;") &&
      ok;
  ok = StatusQuery<simprinter::IvecEngine>("ivec",
                                           "MFG:Talvo;CMD:ZUZA,IVEC,VKL;MDL:Virtual Printer;") &&
       ok;
  std::printf("runs per workload: %d\n", kRuns);
  if (!ok)
    std::fprintf(stderr, "a workload gave a wrong answer\n");
  return ok ? 0 : 1;
}
