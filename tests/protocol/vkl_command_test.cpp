// pulowSendVKL through a USB port of the virtual printer: the frame on the
// wire, the size limit and a failed write.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/port_handle.h"
#include "peers/port_monitors.h"
#include "printer/core/pli_and_vkl.h"
#include "printer/usb_printer.h"
#include "protocol/usb_exchange_fixture.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using simprinter::Bytes;

// Sends text with pulowSendVKL and compares what reaches the virtual printer with a frame built
// here independently: the fixed header, the text and an end line. The fixture opens a USB port and
// forgets the traffic of the open, so the recorded writes belong to the call under test. The
// remaining tests cover text that is too long, null arguments and a write that never completes.
constexpr uint8_t kHeader[] = {0x1B, '[', 'K', 0x02, 0x00, 0x00, 0x1F, 'V',
                               'K',  'L', 'S', 'T',  'A',  'R',  'T',  '\n'};

Bytes ExpectedFrame(const std::string& text) {
  Bytes frame(std::begin(kHeader), std::end(kHeader));
  frame.insert(frame.end(), text.begin(), text.end());
  const std::string end = "VKLEND\n";
  frame.insert(frame.end(), end.begin(), end.end());
  return frame;
}

class VklCommandTest : public tlmpu_test::CallLogTest {
 protected:
  void SetUp() override {
    tlmpu_test::CallLogTest::SetUp();
    printer_ = &simprinter::AttachUsbPrinter(1);
    handle_ = puOpenPort("USB001", 0);
    ASSERT_NE(handle_, nullptr) << std::hex << GetLastError();
    printer_->ClearRecords();
  }
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(puClose(handle_), 1u);
    }
    ExpectNothingLeftBehind();
  }

  simprinter::UsbPrinter* printer_ = nullptr;
  PortHandle* handle_ = nullptr;
};

TEST_F(VklCommandTest, FramesTheTextBetweenTheStartAndEndLines) {
  const std::string texts[] = {"", "QUERY INK\r\n", std::string(4073, 'k')};
  for (const auto& text : texts) {
    printer_->ClearRecords();
    ASSERT_EQ(pulowSendVKL(handle_, text.c_str()), 1u) << text.size();
    ASSERT_EQ(printer_->Writes().size(), 1u) << "one write per frame";
    EXPECT_EQ(printer_->Writes()[0], ExpectedFrame(text)) << text.size();
    EXPECT_EQ(simprinter::VklCommands(printer_->Received()), std::vector<std::string>{text});
  }
  EXPECT_EQ(ExpectedFrame("").size(), 23u);
  EXPECT_EQ(ExpectedFrame(std::string(4073, 'k')).size(), 4096u);
}

TEST_F(VklCommandTest, RefusesWhatTheFrameCannotHoldWithoutTouchingThePort) {
  // A marker that shows whether the refusal wrote a code to the handle; it is expected in the
  // thread's last error only.
  handle_->lastError = 0x1234;
  SetLastError(0);
  // One character more than the largest text: 4074 + 23 = 4097 bytes.
  EXPECT_EQ(pulowSendVKL(handle_, std::string(4074, 'k').c_str()), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(handle_->lastError, 0x1234u) << "the handle is not touched";
  EXPECT_TRUE(printer_->Writes().empty());

  EXPECT_EQ(pulowSendVKL(nullptr, "x"), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(pulowSendVKL(handle_, nullptr), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
}

TEST_F(VklCommandTest, AFailedWriteRefreshesThePortAndReportsTheTransportsCode) {
  printer_->SetWriteTiming(winsim::IoTiming::Never());
  const uint64_t start = winsim::Now();
  EXPECT_EQ(pulowSendVKL(handle_, "QUERY INK\r\n"), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_TIMEOUT);
  EXPECT_EQ(winsim::Now() - start, 3000u + 100u)
      << "the frame is given 3000 ms; the refresh settles 100 ms before it closes the device file";
  EXPECT_EQ(handle_->writePending, 0u) << "the refresh cancelled the outstanding write";
  EXPECT_EQ(printer_->OpenFiles(), 0u);
  EXPECT_TRUE(printer_->Writes().empty()) << "the cancelled frame never reached the printer";
}

// An earlier write of the frame's length still outstanding settles in the
// call: its length reported is not the frame sent.
TEST_F(VklCommandTest, AnEarlierWriteSettlingInTheCallDoesNotStandForTheFrame) {
  const std::string text = "QUERY INK\r\n";
  const Bytes earlier(ExpectedFrame(text).size(), 0x20);
  printer_->SetWriteTiming(winsim::IoTiming::After(500));
  uint32_t count = 0;
  ASSERT_EQ(puWrite(handle_, earlier.data(), static_cast<uint32_t>(earlier.size()), &count, 100),
            0u);
  ASSERT_EQ(handle_->writePending, 1u);
  EXPECT_EQ(pulowSendVKL(handle_, text.c_str()), 1u) << std::hex << GetLastError();
  EXPECT_EQ(printer_->Writes(), (std::vector<Bytes>{earlier, ExpectedFrame(text)}));
  EXPECT_EQ(simprinter::VklCommands(printer_->Received()), std::vector<std::string>{text});
  EXPECT_EQ(handle_->writePending, 0u);
}

// One write of the frame, given 3000 ms; no pause of its own.
class VklWaitTest : public tlmpu_test::UsbExchangeTest {};

TEST_F(VklWaitTest, TheFrameIsGivenThreeSeconds) {
  Open(tlmpu_test::kZuzaPrinterId);
  PendEveryTransfer();
  ASSERT_EQ(pulowSendVKL(handle_, "QUERY INK\r\n"), 1u);
  EXPECT_EQ(Steps(), std::vector<std::string>{"write 34 3000"});
}

// A monitor may write less than it was given and still succeed: a block
// without its end line is not a sent command.
class VklShortWriteTest : public tlmpu_test::CallLogTest {};

TEST_F(VklShortWriteTest, APartlyTakenFrameFailsAndRefreshesThePort) {
  tlmpu_test::UseSystem(tlmpu_test::System::k9x);
  simpeers::InstallPortMonitor(simpeers::PortMonitor::kVidirav);
  simpeers::MonitorPort& port =
      simpeers::AttachMonitorPrinter(simpeers::PortMonitor::kVidirav, "USBPRN01");
  port.TakeAtMost(10);
  PortHandle* handle = puOpenPort("USBPRN01", 0);
  ASSERT_NE(handle, nullptr) << std::hex << GetLastError();
  simpeers::ClearMonitorCalls();

  EXPECT_EQ(pulowSendVKL(handle, "QUERY INK\r\n"), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_REQUEST_FAILED);
  const std::vector<std::string> calls = simpeers::MonitorCalls(simpeers::PortMonitor::kVidirav);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ClosePort USBPRN01"), calls.end())
      << "the port was refreshed";
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(puClose(handle), 1u);
  ExpectNothingLeftBehind();
}

}  // namespace
