// The virtual printer's protocol hook and its scripted replies, seen
// through the device file as the library sees them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "printer/core/scripted_replies.h"
#include "printer/usb_printer.h"
#include "support/sim_fixture.h"

namespace {

using simprinter::Bytes;
using simprinter::ScriptedReplies;
using simprinter::UsbPrinter;
using winsim::IoTiming;

// Fixture that opens the attached printer's device path for overlapped I/O and talks to it through
// Write, Read and Control. All three share one event, so a test must let each request finish or be
// cancelled before it starts the next.
class VirtualPrinterTest : public tlmpu_test::SimMachineTest {
 protected:
  void SetUp() override {
    SimMachineTest::SetUp();
    printer_ = &simprinter::AttachUsbPrinter(3);
    file_ = CreateFileA(printer_->DevicePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
    event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override {
    // Both handles are closed before the leftover check, which would otherwise run with them still
    // open.
    CloseHandle(file_);
    CloseHandle(event_);
    ExpectNothingLeftBehind();
  }

  // True when the write completes at once or within 2000 ms; a slower one is cancelled and gives
  // false.
  bool Write(const std::string& bytes) {
    OVERLAPPED record{};
    record.hEvent = event_;
    DWORD count = 0;
    if (WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &count, &record))
      return true;
    if (WaitForSingleObject(event_, 2000) == WAIT_OBJECT_0)
      return GetOverlappedResult(file_, &record, &count, FALSE);
    CancelIo(file_);  // the record must not outlive its request
    return false;
  }
  // One read as the library makes it; "(timeout)" when nothing came in 4000 ms.
  std::string Read() {
    OVERLAPPED record{};
    record.hEvent = event_;
    char buffer[4096];
    DWORD count = 0;
    if (!ReadFile(file_, buffer, sizeof buffer, &count, &record)) {
      if (WaitForSingleObject(event_, 4000) != WAIT_OBJECT_0) {
        CancelIo(file_);
        return "(timeout)";
      }
      // A read that went pending returned before its data came, so the byte count is fetched here.
      GetOverlappedResult(file_, &record, &count, FALSE);
    }
    return std::string(buffer, count);
  }
  // Expects the request to complete at once: a pending one returns FALSE and fails the
  // expectation.
  void Control(DWORD code, Bytes input) {
    OVERLAPPED record{};
    record.hEvent = event_;
    DWORD count = 0;
    EXPECT_TRUE(DeviceIoControl(file_, code, input.empty() ? nullptr : input.data(),
                                static_cast<DWORD>(input.size()), nullptr, 0, &count, &record));
  }

  UsbPrinter* printer_ = nullptr;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
};

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

TEST_F(VirtualPrinterTest, ScriptedRepliesAnswerMatchingWrites) {
  auto script = std::make_shared<ScriptedReplies>();
  // Rules 0 and 1 both match "MID". The earlier one answers first, and its last value, 1, retires
  // it after one reply, so the second MID write gets "@again".
  script->Add({"MID", Text("@MID:X1;"), false, 0, 1});
  script->Add({"MID", Text("@again"), false, 0, 0});
  // With the flag true and no reply text, the answer is the write itself, "a PING b".
  script->Add({"PING", {}, true, 0, 0});
  script->Add({"SLOW", Text("late"), false, 300, 0});
  printer_->SetProtocol(script);

  EXPECT_TRUE(Write("\x1b[K MID;"));
  EXPECT_EQ(Read(), "@MID:X1;");
  EXPECT_TRUE(Write("MID"));
  EXPECT_EQ(Read(), "@again") << "a rule that has fired its times retires";
  EXPECT_TRUE(Write("a PING b"));
  EXPECT_EQ(Read(), "a PING b");
  EXPECT_TRUE(Write("nothing matches"));
  EXPECT_EQ(Read(), "(timeout)");
  // Taken after the timed-out read, so its 4000 ms wait stays out of the measurement.
  uint64_t start = winsim::Now();
  EXPECT_TRUE(Write("SLOW"));
  EXPECT_EQ(Read(), "late");
  // Exact equality works because the clock is simulated: only the rule's 300 ms delay passes.
  EXPECT_EQ(winsim::Now() - start, 300u);
  EXPECT_EQ(script->Fired(0), 1u);
  EXPECT_EQ(script->Fired(1), 1u);
  EXPECT_EQ(script->Fired(3), 1u);
}

// An engine sees each write the printer takes, once, and only when taken.
TEST_F(VirtualPrinterTest, ProtocolSeesWritesResetsAndVendorSets) {
  struct Recorder : simprinter::PrinterProtocol {
    void OnWrite(simprinter::PrinterCore& printer, const uint8_t* data, size_t bytes) override {
      // The bar closes each entry, so two writes can't pass for one.
      seen += std::string(reinterpret_cast<const char*>(data), bytes) + "|";
      printer.QueueReplyText("ack");
    }
    void OnSoftReset(simprinter::PrinterCore&) override { seen += "reset|"; }
    void OnVendorSet(simprinter::PrinterCore&, const Bytes& request) override {
      // The first request byte in decimal: 0x71 is logged as 113.
      seen += "vendor " + std::to_string(request[0]) + "|";
    }
    std::string seen;
  };
  auto recorder = std::make_shared<Recorder>();
  printer_->SetProtocol(recorder);

  EXPECT_TRUE(Write("one"));
  // 5000 ms outlasts the 2000 ms wait in Write, so the next write is cancelled before the printer
  // takes it.
  printer_->SetWriteTiming(IoTiming::After(5000));
  EXPECT_FALSE(Write("cancelled"));
  Control(winsim::kUsbIoctlSoftReset, {});
  Control(winsim::kUsbIoctlVendorSet, {0x71, 0, 0});
  EXPECT_EQ(recorder->seen, "one|reset|vendor 113|");
  // Queued by the write of "one", this reply is still readable after the soft reset.
  EXPECT_EQ(Read(), "ack");
  EXPECT_EQ(printer_->Writes(), std::vector<Bytes>{Text("one")});
}

}  // namespace
