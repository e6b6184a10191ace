// The fault sweep over every export on every backend: USB (a ZUZA printer
// and an IVEC one), a port monitor port of the 95/98/Me family and a
// network port, plus the open by printer name over the print spooler and
// the two working port searches. fault_sweep.h says what every faulted run
// must show.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hardening/fault_sweep.h"
#include "peers/network_port_library.h"
#include "peers/port_monitors.h"
#include "printer/core/ivec_engine.h"
#include "printer/core/pli_and_vkl.h"
#include "printer/core/zuza_engine.h"
#include "printer/usb_printer.h"
#include "support/handle_fixture.h"
#include "support/spooler_fixture.h"

namespace {

using namespace tlmpu_test;
using simprinter::PrinterCore;

constexpr const char* kPliData = "A1B2C3D4";
constexpr const char* kReply = "reply bytes";

// The printer of the machine being swept, set by the backend's arrange.
PrinterCore* thePrinter = nullptr;

template <class Engine>
std::shared_ptr<Engine> Speak(PrinterCore& printer) {
  // Fixed field values make every run answer alike, so a faulted run can be compared with the
  // clean one as text. The exports below ask for these same fields, so a field they query has to
  // be set here.
  auto engine = std::make_shared<Engine>();
  engine->SetField("MID", "TLV-0042");
  engine->SetField("PLI", simprinter::PliFieldValue(kPliData));
  engine->SetField("STS", "00");
  printer.SetProtocol(engine);
  return engine;
}

constexpr const char* kZuzaPrinterId = "MFG:Talvo;CMD:ZUZA,PLI,VKL;MDL:Kx450;VER:1.07;STA:10;";
constexpr const char* kIvecPrinterId = "MFG:Talvo;CMD:ZUZA,IVEC,PLI,VKL;MDL:Kx460;VER:2.00;STA:10;";

// A USB printer at USB001 on `system`, speaking Engine.
template <class Engine>
void ArrangeUsb(System system, const char* deviceId) {
  UseSystem(system);
  auto& printer = simprinter::AttachUsbPrinter(1);
  printer.SetDeviceId(deviceId);
  // The request and value must match those puLowGetVendorRequest's case passes below, 0x21 and
  // 0x0102.
  printer.SetVendorReply(0x21, 0x0102, {0x10, 0x20, 0x30});
  Speak<Engine>(printer);
  // Each run of the sweep resets the machine and arranges it anew, so the pointer has to be set
  // again each time, before prime or a call uses it.
  thePrinter = &printer;
}

// The backends, as bits of the set an export serves.
enum BackendKind : uint32_t { kUsb = 1, kMonitor = 2, kNetwork = 4, kAll = 7 };

// One way to reach a printer. The kind is a single bit, tested against the set of backends an
// export serves; arrange is a plain function pointer, so its lambdas cannot capture anything.
struct Backend {
  const char* name;
  const char* port;
  uint32_t openFlags;
  BackendKind kind;
  void (*arrange)();
};

// The cases keep references to these elements until the tests run, so the array needs static
// lifetime.
const Backend kBackends[] = {
    {"Usb", "USB001", 0, kUsb,
     [] { ArrangeUsb<simprinter::ZuzaEngine>(System::kXp, kZuzaPrinterId); }},
    // Windows 2000: generation 2, whose input prime is the vendor reset.
    {"Usb2000", "USB001", 0, kUsb,
     [] { ArrangeUsb<simprinter::ZuzaEngine>(System::k2000, kZuzaPrinterId); }},
    {"UsbIvec", "USB001", 0, kUsb,
     [] { ArrangeUsb<simprinter::IvecEngine>(System::kXp, kIvecPrinterId); }},
    {"Monitor", "USBPRN01", 0, kMonitor,
     [] {
       UseSystem(System::k9x);
       simpeers::InstallPortMonitor(simpeers::PortMonitor::kVidirav);
       simpeers::InstallPortMonitor(simpeers::PortMonitor::kViRuzEza);
       auto& port = simpeers::AttachMonitorPrinter(simpeers::PortMonitor::kVidirav, "USBPRN01");
       port.Printer().SetDeviceId(kZuzaPrinterId);
       Speak<simprinter::ZuzaEngine>(port.Printer());
       thePrinter = &port.Printer();
     }},
    {"Network", "TLVKNP_A", PU_OPEN_ALLOW_NETWORK, kNetwork,
     [] {
       UseSystem(System::kXp);
       simpeers::InstallNetworkLibrary();
       auto& port = simpeers::AttachNetworkPrinter("TLVKNP_A");
       port.Printer().SetDeviceId(kZuzaPrinterId);
       Speak<simprinter::ZuzaEngine>(port.Printer());
       thePrinter = &port.Printer();
     }},
};

// Compares by content, not by pointer. The result is a reference and cannot say "not found", so an
// unknown name stops the program.
const Backend& BackendNamed(std::string_view name) {
  for (const Backend& backend : kBackends)
    if (backend.name == name)
      return backend;
  std::abort();
}

// What a call with an output buffer produced: the buffer's text and count.
std::string Text(const void* buffer, uint32_t count) {
  // Reads one byte beyond count, so a missing terminator shows: the buffer's fill character then
  // appears at the end of the text. The buffer must therefore have count + 1 readable bytes.
  return std::string(static_cast<const char*>(buffer),
                     strnlen(static_cast<const char*>(buffer), count + 1)) +
         " count " + std::to_string(count);
}

// Spells out at most 64 bytes, the size of puRead's buffer, but gives the count in full, so a
// wrong count still shows. 0x1B becomes "1b": the high half 1 first, then 11 as 'b'.
std::string Hex(const uint8_t* bytes, uint32_t count) {
  std::string text;
  for (uint32_t i = 0; i < count && i < 64; ++i)
    text += "0123456789abcdef"[bytes[i] >> 4], text += "0123456789abcdef"[bytes[i] & 15];
  return text + " count " + std::to_string(count);
}

// Keeps the text only for result 1, so what a failed call left in its buffers is not compared. The
// error stays 0 here; the sweep reads the thread's last error once the case's call returns, so
// nothing run after the export may change it.
SweepOutcome Outcome(uint32_t result, std::string produced) {
  SweepOutcome outcome;
  outcome.result = result;
  if (result == 1)
    outcome.produced = std::move(produced);
  return outcome;
}

// What reached the printer during the call.
std::string Received() {
  // The sweep's prime clears the records first, so this covers the current call alone. It catches
  // a write that reports success but sent other bytes than the clean run.
  return " received " + thePrinter->ReceivedText();
}

using TextExport = uint32_t(PU_CALL*)(PortHandle*, char*, uint32_t, uint32_t*);
SweepOutcome CallText(TextExport call, PortHandle* handle) {
  // Filled with a known character so that bytes the export did not write look the same in every
  // run; uninitialised stack contents would make equal runs differ.
  char output[128];
  std::memset(output, '#', sizeof output);
  uint32_t length = 0;
  uint32_t result = call(handle, output, sizeof output, &length);
  return Outcome(result, Text(output, length));
}

using ZuzaExport = uint32_t(PU_CALL*)(PortHandle*, const char*, char*, uint32_t, uint32_t*);
// As CallText, for exports that also take a field name. MID is one of the fields Speak sets.
SweepOutcome CallZuza(ZuzaExport call, PortHandle* handle) {
  char output[128];
  std::memset(output, '#', sizeof output);
  uint32_t length = 0;
  uint32_t result = call(handle, "MID", output, sizeof output, &length);
  return Outcome(result, Text(output, length));
}

// One export, swept on each backend it serves.
struct ExportCase {
  const char* name;
  // A plain function pointer: the lambdas in the table cannot capture and get everything from the
  // handle and from thePrinter.
  SweepOutcome (*call)(PortHandle*);
  uint32_t backends = kAll;
  // Queues what the printer is to answer before the call.
  void (*prime)() = nullptr;
  bool closes = false;
  std::optional<uint32_t> fallbackAnswer = std::nullopt;
  // Backends on which a failed call leaves the port closed until puClose.
  uint32_t staysClosedOn = 0;
};

const PrinterDbEntry kModels[] = {{"Kx450", 0x11, 0}, {"Kx460", 0x14, 0}, {"", 0, 0}};

// Rows are filled by position, so one that sets a late member must spell out those before it, as
// puRefreshPort does to reach its last. A new member belongs at the end of ExportCase, or the rows
// shift.
const ExportCase kExports[] = {
    {"puRead",
     [](PortHandle* h) {
       uint8_t buffer[64] = {};
       uint32_t count = 0;
       uint32_t result = puRead(h, buffer, sizeof buffer, &count, 0);
       return Outcome(result, Hex(buffer, count));
     },
     kAll, [] { thePrinter->QueueReplyText(kReply); }},
    {"puWrite",
     [](PortHandle* h) {
       const uint8_t data[] = {0x1B, '@', 'x', 'y'};
       uint32_t count = 0;
       uint32_t result = puWrite(h, data, sizeof data, &count, 0);
       // The count and the bytes received are compared together, so a retry that sent part of the
       // data twice would show even with the right count.
       return Outcome(result, "count " + std::to_string(count) + Received());
     }},
    {"puDeviceID",
     [](PortHandle* h) {
       uint8_t buffer[256] = {};
       uint32_t count = 0;
       // Offers 255 of the 256 bytes, which leaves the last one zero for Text to stop at.
       uint32_t result = puDeviceID(h, buffer, sizeof buffer - 1, &count);
       return Outcome(result, Text(buffer, count));
     }},
    {"puGetStatus",
     [](PortHandle* h) {
       uint8_t buffer[16] = {};
       uint32_t count = 0;
       uint32_t result = puGetStatus(h, buffer, sizeof buffer, &count);
       return Outcome(result, Hex(buffer, count));
     },
     kUsb | kMonitor},
    {"puInputPrime", [](PortHandle* h) { return Outcome(puInputPrime(h), Received()); }},
    {"pulowSetVendorRequest",
     [](PortHandle* h) {
       uint8_t buffer[6] = {0, 0, 0, 'a', 'b', 'c'};
       return Outcome(pulowSetVendorRequest(h, buffer, sizeof buffer, 0x22, 0x0304), "");
     },
     kUsb},
    {"pulowGetVendorRequest",
     [](PortHandle* h) {
       uint8_t buffer[16] = {};
       uint32_t count = 0;
       uint32_t result = pulowGetVendorRequest(h, 0x21, 0x0102, buffer, sizeof buffer, &count);
       return Outcome(result, Hex(buffer, count));
     },
     kUsb},
    // A monitor port whose reopen failed stays closed: a refresh closes
    // and reopens, and closing a closed port fails.
    {"puRefreshPort", [](PortHandle* h) { return Outcome(puRefreshPort(h), ""); }, kUsb | kMonitor,
     nullptr, false, std::nullopt, kMonitor},
    {"puGetiSN",
     [](PortHandle* h) {
       char buffer[64] = {};
       uint32_t count = 0;
       uint32_t result = puGetiSN(h, buffer, sizeof buffer, &count);
       return Outcome(result, Text(buffer, count));
     },
     kUsb},
    {"puSearchPrinterDB",
     [](PortHandle* h) { return Outcome(puSearchPrinterDB(h, kModels, 3), ""); }, kAll, nullptr,
     false, PU_MODEL_UNKNOWN},
    {"puIsPLI", [](PortHandle* h) { return Outcome(puIsPLI(h), ""); }, kAll, nullptr, false, 0u},
    {"puGetMDL", [](PortHandle* h) { return CallText(puGetMDL, h); }},
    {"puGetVER", [](PortHandle* h) { return CallText(puGetVER, h); }},
    {"puGetMID", [](PortHandle* h) { return CallText(puGetMID, h); }},
    {"pulowSendVKL", [](PortHandle* h) { return Outcome(pulowSendVKL(h, "SET LIGHT=ON"), ""); }},
    {"pulowSendZUZA", [](PortHandle* h) { return Outcome(pulowSendZUZA(h, "STS"), ""); }},
    {"pulowGetZUZA", [](PortHandle* h) { return CallZuza(pulowGetZUZA, h); }},
    {"pulowGetZUZALong", [](PortHandle* h) { return CallZuza(pulowGetZUZALong, h); }},
    {"puGetPLI", [](PortHandle* h) { return CallText(puGetPLI, h); }},
    {"puGetPLIAuto", [](PortHandle* h) { return CallText(puGetPLIAuto, h); }, kAll,
     [] {
       // Runs after the queues are cleared, so exactly one report is waiting for each call, the
       // repeated one included.
       simprinter::QueuePendingStatusReport(*thePrinter, simprinter::kReadyStatusReport,
                                            simprinter::StatusReportForm::kRaw);
     }},
    {"puGetPLISilent", [](PortHandle* h) { return CallText(puGetPLISilent, h); }, kAll,
     [] {
       simprinter::QueuePendingStatusReport(*thePrinter, simprinter::kReadyStatusReport,
                                            simprinter::StatusReportForm::kRaw);
     }},
    {"puClose", [](PortHandle* h) { return Outcome(puClose(h), ""); }, kAll, nullptr, true},
};

PortHandle* OpenPort(const Backend& backend) {
  return puOpenPort(backend.port, backend.openFlags);
}

// Pairs one backend with one export. The backend must be an element of kBackends, since the open
// lambda keeps a reference to it; the export's members are copied.
SweepCase MakeCase(const Backend& backend, const ExportCase& call) {
  SweepCase sweep;
  sweep.name = std::string(backend.name) + "_" + call.name;
  sweep.arrange = backend.arrange;
  sweep.open = [&backend] { return OpenPort(backend); };
  auto prime = call.prime;
  sweep.prime = [prime] {
    // Opening the handle, or the faulted call before this one, may have left records and replies
    // behind. They go first: clearing after prime would throw away the replies it queued.
    thePrinter->ClearRecords();
    thePrinter->ClearReplies();
    if (prime)
      prime();
  };
  sweep.call = call.call;
  sweep.closes = call.closes;
  sweep.fallbackAnswer = call.fallbackAnswer;
  // For puRefreshPort on Monitor this is 2 & 2, so the repeated call may fail; on a USB backend it
  // is 2 & 1 = 0, and the repeat must match the clean run.
  sweep.againMayFail = (call.staysClosedOn & backend.kind) != 0;
  return sweep;
}

// An open that hands back the handle it made, for the sweep to describe
// and close.
SweepCase OpenCase(std::string name, void (*arrange)(), std::function<PortHandle*()> open) {
  // Leaves sweep.open empty, so the sweep passes a null handle and the opening itself is the call
  // that gets the faults.
  SweepCase sweep;
  sweep.name = std::move(name);
  sweep.arrange = arrange;
  sweep.call = [open = std::move(open)](PortHandle*) {
    SweepOutcome outcome;
    outcome.opened = open();
    // An open has no result number, so it is mapped to the 1 and 0 the sweep reads as success and
    // failure. The handle travels in opened, and the sweep closes it.
    outcome.result = outcome.opened != nullptr ? 1 : 0;
    return outcome;
  };
  return sweep;
}

SweepCase MakeOpenCase(const Backend& backend) {
  return OpenCase(std::string(backend.name) + "_puOpenPort", backend.arrange,
                  [&backend] { return OpenPort(backend); });
}

// A search succeeds with fewer names when a port cannot be examined: the
// search skips what it cannot read. Every name it lists must be a clean one.
bool ListsFewerNames(const SweepOutcome& faulted, const SweepOutcome& clean) {
  // Text puts " count N" after the list, so the names end at the first space. An empty list
  // passes, because the loop below then never runs.
  const std::string listed = faulted.produced.substr(0, faulted.produced.find(' '));
  size_t start = 0;
  while (start < listed.size()) {
    size_t end = listed.find('\\', start);
    // Each name has to end in a backslash; a remainder without one is a list cut off midway.
    if (end == std::string::npos)
      return false;
    if (clean.produced.find(listed.substr(start, end - start + 1)) == std::string::npos)
      return false;
    start = end + 1;
  }
  return true;
}

std::vector<SweepCase> AllCases() {
  std::vector<SweepCase> cases;
  // An export becomes a case only where its set has the backend's bit. puGetStatus serves 1 | 2 =
  // 3, so Network (4 & 3 = 0) is left out; an export for kUsb runs on all three USB backends.
  for (const Backend& backend : kBackends) {
    cases.push_back(MakeOpenCase(backend));
    for (const ExportCase& call : kExports)
      if ((backend.kind & call.backends) != 0)
        cases.push_back(MakeCase(backend, call));
  }

  // The opens with more to do: the printer's state checked after a network
  // open, and the open by printer name, narrow and wide.
  cases.push_back(OpenCase("Network_puOpenPort_CheckStatus", BackendNamed("Network").arrange, [] {
    return puOpenPort("TLVKNP_A", PU_OPEN_ALLOW_NETWORK | PU_OPEN_CHECK_STATUS);
  }));
  // Reuses the USB machine and adds a spooler printer whose port is USB001, so an open by that
  // printer name has a port to lead to.
  auto spoolerPrinter = [] {
    BackendNamed("Usb").arrange();
    AddPrinter("Talvo Kx450", "USB001");
  };
  cases.push_back(
      OpenCase("Spooler_puOpen", spoolerPrinter, [] { return puOpen("Talvo Kx450", 0); }));
  cases.push_back(
      OpenCase("Spooler_puOpenW", spoolerPrinter, [] { return puOpenW(u"Talvo Kx450", 0); }));

  using Search = uint32_t(PU_CALL*)(char*, uint32_t, uint32_t*);
  struct SearchCase {
    const char* name;
    Search search;
    void (*arrange)();
  };
  const SearchCase searches[] = {
      {"Spooler_pulowWorkingPort", pulowWorkingPort,
       [] {
         UseSystem(System::kXp);
         winsim::AddSpoolerPort({"USB001"});
         simprinter::AttachUsbPrinter(1);
         simprinter::AttachUsbPrinter(3);
       }},
      {"Monitor_pulowWorkingPort", pulowWorkingPort,
       [] {
         // Starts from the Monitor machine and adds a printer on the second monitor, so when a
         // fault spoils one port there is another left to list.
         BackendNamed("Monitor").arrange();
         simpeers::AttachMonitorPrinter(simpeers::PortMonitor::kViRuzEza, "QSUSBPRN07");
         winsim::AddSpoolerPort({"USBPRN01"});
         winsim::AddSpoolerPort({"QSUSBPRN07"});
       }},
      {"Spooler_pulowWorkingPort4VKNP", pulowWorkingPort4VKNP,
       [] {
         UseSystem(System::kXp);
         for (const char* port : {"LPT1:", "TLVKNP_A", "TLVKNP_B"})
           winsim::AddSpoolerPort({port});
       }},
  };
  for (const SearchCase& search : searches) {
    SweepCase sweep;
    sweep.name = search.name;
    sweep.arrange = search.arrange;
    // Copies the function pointer, because the searches array is local and gone by the time the
    // tests run.
    sweep.call = [run = search.search](PortHandle*) {
      char buffer[64];
      std::memset(buffer, '~', sizeof buffer);
      uint32_t count = 0;
      uint32_t result = run(buffer, sizeof buffer, &count);
      return Outcome(result, Text(buffer, count));
    };
    // A search may lose names to a fault and still succeed, so the default demand for identical
    // output would be too strict.
    sweep.acceptSuccess = ListsFewerNames;
    cases.push_back(sweep);
  }
  return cases;
}

class FaultSweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweepTest, EveryFailedCallEndsCleanly) {
  // FaultSweep keeps only a reference to the case, which the test parameter outlives. If the clean
  // run cannot open its handle, the report holds zeros and the comparison below passes; the
  // failure then comes from the expectation inside the sweep.
  SweepReport report = FaultSweep(GetParam()).Run();
  // Puts the counts into gtest's report, where a drop in the number of faulted runs can be seen
  // although the test still passes.
  RecordProperty("failed_calls", static_cast<int>(report.faultedRuns));
  RecordProperty("faulted_successes", static_cast<int>(report.faultedSuccesses));
  // The runs are alike up to the failed call, so each of the clean run's calls fails once.
  EXPECT_GE(report.faultedRuns, report.cleanCalls);
}

INSTANTIATE_TEST_SUITE_P(Exports, FaultSweepTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           // gtest takes only letters, digits and underscores here and wants each
                           // name once, which is why backend and export are joined with an
                           // underscore, as in Usb2000_puRead.
                           return info.param.name;
                         });

}  // namespace
