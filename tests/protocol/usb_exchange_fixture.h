// A handle open on a virtual USB printer, for the tests of the status
// exchange and the IVEC channel, with the call log on so a test can read
// the pauses and reads the library made.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "printer/usb_printer.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"
#include "win32/machine.h"

namespace tlmpu_test {

inline constexpr const char* kZuzaPrinterId = "MFG:Talvo;CMD:ZUZA,VKL;MDL:Virtual Printer;";
inline constexpr const char* kIvecPrinterId = "MFG:Talvo;CMD:ZUZA,IVEC,VKL;MDL:Virtual Printer;";

class UsbExchangeTest : public CallLogTest {
 protected:
  void SetUp() override {
    CallLogTest::SetUp();
    printer_ = &simprinter::AttachUsbPrinter(1);
  }
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(puClose(handle_), 1u);
    }
    winsim::EnableCallLog(false);
    ExpectNothingLeftBehind();
  }

  // Opens USB001 for a printer with `deviceId` and forgets what the open did.
  PortHandle* Open(const char* deviceId, System system = System::kXp) {
    printer_->SetDeviceId(deviceId);
    UseSystem(system);
    handle_ = puOpenPort("USB001", 0);
    EXPECT_NE(handle_, nullptr) << "open failed with " << std::hex << GetLastError();
    printer_->ClearRecords();
    winsim::EnableCallLog(true);
    winsim::ClearCallLog();
    return handle_;
  }

  // Forgets what reached the printer and the call log so far.
  void Restart() {
    printer_->ClearRecords();
    winsim::ClearCallLog();
  }

  template <class Engine>
  std::shared_ptr<Engine> Speak() {
    auto engine = std::make_shared<Engine>();
    printer_->SetProtocol(engine);
    return engine;
  }

  // The pauses the library made, in order: every Sleep in the call log
  // except the settle pause the USB backend makes right before it closes
  // the device file.
  static std::vector<uint32_t> Pauses() {
    std::vector<uint32_t> pauses;
    std::vector<std::string> log = winsim::CallLog();
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i].rfind("Sleep ", 0) != 0)
        continue;
      if (i + 1 < log.size() && log[i + 1] == "CloseHandle file")
        continue;
      pauses.push_back(static_cast<uint32_t>(std::stoul(log[i].substr(6))));
    }
    return pauses;
  }

  // The sizes of the reads issued on the device, in order.
  static std::vector<uint32_t> Reads() {
    std::vector<uint32_t> reads;
    for (const auto& entry : winsim::CallLog()) {
      if (entry.rfind("ReadFile ", 0) == 0)
        reads.push_back(static_cast<uint32_t>(std::stoul(entry.substr(9))));
    }
    return reads;
  }

  // The transfers and pauses, in order: "write <bytes> <wait>", "read
  // <bytes> <wait>" (the wait the request was given, as the USB backend
  // turns the time-out argument into one: 0 is 4000 ms for a read and
  // 2000 ms for a write) and "pause <ms>", without the settle pause before
  // the device file closes. Each request must pend for its wait to show:
  // see PendEveryTransfer.
  static std::vector<std::string> Steps() {
    std::vector<std::string> steps;
    std::vector<std::string> log = winsim::CallLog();
    std::string transfer;  // the request whose wait comes next
    for (size_t i = 0; i < log.size(); ++i) {
      const std::string& entry = log[i];
      if (entry.rfind("WriteFile ", 0) == 0 || entry.rfind("ReadFile ", 0) == 0) {
        transfer = (entry[0] == 'W' ? "write " : "read ") + entry.substr(entry.find(' ') + 1);
      } else if (entry.rfind("WaitForSingleObject ", 0) == 0 && !transfer.empty()) {
        steps.push_back(transfer + " " + entry.substr(20));
        transfer.clear();
      } else if (entry.rfind("Sleep ", 0) == 0 &&
                 !(i + 1 < log.size() && log[i + 1] == "CloseHandle file")) {
        steps.push_back("pause " + entry.substr(6));
      }
    }
    return steps;
  }

  // Every read and write pends for a millisecond, so each waits on its
  // event and its wait shows in the call log.
  void PendEveryTransfer() {
    printer_->SetWriteTiming(winsim::IoTiming::After(1));
    printer_->SetReadTiming(winsim::IoTiming::After(1));
  }

  std::vector<std::string> WrittenTexts() const {
    std::vector<std::string> texts;
    for (const auto& write : printer_->Writes())
      texts.emplace_back(write.begin(), write.end());
    return texts;
  }

  // An outstanding write keeps the device file open until the port is
  // refreshed.
  bool Refreshed() const { return printer_->OpenFiles() == 0 && handle_->writePending == 0; }

  simprinter::UsbPrinter* printer_ = nullptr;
  PortHandle* handle_ = nullptr;
};

inline std::vector<uint32_t> Repeated(uint32_t value, size_t times,
                                      std::vector<uint32_t> before = {}) {
  before.insert(before.end(), times, value);
  return before;
}

}  // namespace tlmpu_test
