// The whole exchanges the exchange fuzz target drives: a virtual USB printer
// at USB001 answers a status query, a PLI request or an IVEC job. What it
// answers is a list of replies, one per write the library makes (the
// fuzzer's bytes, or what the real engines said, recorded for the seeds).
//
// Input: one byte choosing the scenario, one choosing the output size
// (1 to 256), then the replies, each a little-endian 16-bit length and that
// many bytes; the length 0xFFFF stands for a write left unanswered. A
// scenario with a pending status report takes the first reply as the report
// the printer holds before the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printer/core/ivec_engine.h"
#include "printer/core/pli_and_vkl.h"
#include "printer/core/printer_core.h"
#include "printer/core/zuza_engine.h"
#include "printer/usb_printer.h"
#include "tlmpu/tlmpu.h"
#include "win32/machine.h"

namespace exchange_fuzz {

using simprinter::Bytes;

inline constexpr uint16_t kNoReply = 0xFFFF;

using Exchange = uint32_t(PU_CALL*)(PortHandle*, char*, uint32_t, uint32_t*);

inline uint32_t PU_CALL GetMid(PortHandle* handle, char* output, uint32_t size, uint32_t* length) {
  return pulowGetZUZA(handle, "MID", output, size, length);
}

struct Scenario {
  const char* name;
  const char* deviceId;
  bool ivec;  // the printer frames its status replies in IVEC jobs
  std::optional<simprinter::StatusReportForm> pendingReport;
  Exchange call;
};

inline const Scenario kScenarios[] = {
    {"zuza_status", "MFG:Talvo;CMD:ZUZA,VKL;MDL:Kx450;", false, std::nullopt, GetMid},
    {"zuza_pli", "MFG:Talvo;CMD:ZUZA,PLI,VKL;MDL:Kx450;STA:10;", false, std::nullopt, puGetPLI},
    {"zuza_pli_auto", "MFG:Talvo;CMD:ZUZA,PLI,VKL;MDL:Kx450;STA:10;", false,
     simprinter::StatusReportForm::kRaw, puGetPLIAuto},
    {"ivec_status", "MFG:Talvo;CMD:ZUZA,IVEC,VKL;MDL:Kx460;", true, std::nullopt, GetMid},
    {"ivec_pli", "MFG:Talvo;CMD:ZUZA,IVEC,PLI,VKL;MDL:Kx460;STA:10;", true, std::nullopt, puGetPLI},
    {"ivecpli_auto", "MFG:Talvo;CMD:ZUZA,IVECPLI;MDL:Kx470;STA:10;", false,
     simprinter::StatusReportForm::kGetStatusResponse, puGetPLIAuto},
};
inline constexpr size_t kScenarioCount = sizeof kScenarios / sizeof kScenarios[0];

// Answers each write with the next reply of its list.
class ListedReplies : public simprinter::PrinterProtocol {
 public:
  explicit ListedReplies(std::vector<std::optional<Bytes>> replies)
      : replies_(std::move(replies)) {}
  void OnWrite(simprinter::PrinterCore& printer, const uint8_t*, size_t) override {
    if (next_ < replies_.size() && replies_[next_])
      printer.QueueReply(*replies_[next_]);
    ++next_;
  }

 private:
  std::vector<std::optional<Bytes>> replies_;
  size_t next_ = 0;
};

// The real engine's printer, with the fields every scenario asks for.
inline std::shared_ptr<simprinter::PrinterProtocol> RealEngine(const Scenario& scenario) {
  auto fill = [](auto engine) {
    engine->SetField("MID", "TLV-0042");
    engine->SetField("PLI", simprinter::PliFieldValue("A1B2C3D4"));
    return engine;
  };
  if (scenario.ivec)
    return fill(std::make_shared<simprinter::IvecEngine>());
  return fill(std::make_shared<simprinter::ZuzaEngine>());
}

// A fresh machine with the scenario's printer at USB001 speaking `engine`,
// the pending report queued; the printer.
inline simprinter::UsbPrinter& Arrange(const Scenario& scenario,
                                       std::shared_ptr<simprinter::PrinterProtocol> engine,
                                       const std::optional<Bytes>& pendingReport) {
  winsim::ResetMachine();
  winsim::EnableCallLog(false);  // millions of runs would fill memory with it
  winsim::SetVersion(5, 1, VER_PLATFORM_WIN32_NT);
  auto& printer = simprinter::AttachUsbPrinter(1);
  printer.SetDeviceId(scenario.deviceId);
  printer.SetProtocol(std::move(engine));
  if (pendingReport)
    printer.QueueReply(*pendingReport);
  return printer;
}

}  // namespace exchange_fuzz
