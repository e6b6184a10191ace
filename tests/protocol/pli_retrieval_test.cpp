// PLI retrieval at a USB port: the "PLI" field through the status exchange,
// its length header, and the gate of puGetPLIAuto and puGetPLISilent, which
// judges the printer by its device ID and by the status report it has
// pending.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "printer/core/ivec_engine.h"
#include "printer/core/pli_and_vkl.h"
#include "peers/port_monitors.h"
#include "printer/core/zuza_engine.h"
#include "protocol/usb_exchange_fixture.h"

namespace {

using namespace tlmpu_test;
using simprinter::StatusReportForm;
using simprinter::ZuzaEngine;

// Drives the three PLI exports against a virtual printer whose engine answers the "PLI" request
// with a value the test sets. puGetPLI goes straight to the exchange, while puGetPLIAuto and
// puGetPLISilent first pass a gate that needs a suitable device ID and a good status report
// already waiting at the port. A test therefore sets the data, opens the port, queues a report
// where the gate is involved, and calls through Get. The output fill, the length sentinel and an
// outstanding write show what a call touched.
constexpr uint32_t kUntouched = 0x5A5A5A5A;
// Satisfies the device ID half of the gate, so the pending report alone decides the outcome of a
// test that uses it.
constexpr const char* kPliPrinterId = "MFG:Talvo;CMD:ZUZA,PLI,VKL;MDL:Virtual Printer;STA:10;";
// Lacks PLI in its command list; its model's flags grant it.
constexpr const char* kPliByModelId = "MFG:Talvo;CMD:ZUZA,VKL;MDL:Pelmo1;STA:10;";
// Delivers its status report as an IVEC status response; no IVEC framing.
constexpr const char* kIvecPliPrinterId = "MFG:Talvo;CMD:ZUZA,IVECPLI;MDL:Virtual Printer;STA:10;";

using Export = uint32_t(PU_CALL*)(PortHandle*, char*, uint32_t, uint32_t*);

class PliRetrievalTest : public UsbExchangeTest {
 protected:
  void SetUp() override {
    UsbExchangeTest::SetUp();
    zuza_ = Speak<ZuzaEngine>();
  }

  void SetData(const std::string& data) { zuza_->SetField("PLI", simprinter::PliFieldValue(data)); }
  void QueueReport(const std::string& text, StatusReportForm form = StatusReportForm::kRaw) {
    simprinter::QueuePendingStatusReport(*printer_, text, form);
  }

  // Leaves a write outstanding: only a refresh of the port ends it.
  void HoldAWriteOutstanding() {
    // With a write that never completes and a timeout of 0, puWrite returns 0 and leaves the write
    // pending. The timing is then set back, so that later writes complete unless a test changes it
    // again.
    printer_->SetWriteTiming(simprinter::IoTiming::Never());
    const uint8_t data[] = {0x1B, '@'};
    uint32_t count = 0;
    ASSERT_EQ(puWrite(handle_, data, sizeof data, &count, 0), 0u);
    ASSERT_EQ(handle_->writePending, 1u);
    printer_->SetWriteTiming(simprinter::IoTiming::AtOnce());
  }

  uint32_t Get(Export get, uint32_t outputSize = sizeof output_) {
    std::memset(output_, '#', sizeof output_);
    length_ = kUntouched;
    SetLastError(0);
    return get(handle_, output_, outputSize, &length_);
  }

  std::shared_ptr<ZuzaEngine> zuza_;
  char output_[128];
  uint32_t length_ = 0;
};

TEST_F(PliRetrievalTest, TheValuesLengthHeaderDecidesWhatIsDelivered) {
  Open(kPliPrinterId);
  // The header counts pairs of characters in hexadecimal: 00a is 10 pairs, so 20 characters, and
  // 003 needs 6, one more than ABCDE has. The output also needs room for a terminator. For 3 pairs
  // a size of 6 is refused and the length reports the 7 bytes needed; with 7 the call succeeds and
  // the length is the 6 characters delivered.
  const struct {
    const char* what;
    std::string value;
    uint32_t outputSize;
    uint32_t result;
    uint32_t code;
    std::string data;
    uint32_t length;
  } cases[] = {
      {"empty data", "000,", 16, 1, 0, "", 0},
      {"lower-case count", "00a,ABCDEFGHIJKLMNOPQRST", 32, 1, 0, "ABCDEFGHIJKLMNOPQRST", 20},
      {"bad digit", "0x2,ABCD", 16, 0, PU_ERR_REQUEST_FAILED, "", 0},
      {"data one character short", "003,ABCDE", 16, 0, PU_ERR_REQUEST_FAILED, "", 0},
      {"output of 2n", "003,ABCDEF", 6, 0, PU_ERR_BUFFER_TOO_SMALL, "", 7},
      {"output of 2n + 1", "003,ABCDEF", 7, 1, 0, "ABCDEF", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zuza_->SetField("PLI", c.value);
    EXPECT_EQ(Get(puGetPLI, c.outputSize), c.result);
    EXPECT_EQ(length_, c.length);
    if (c.result == 1) {
      EXPECT_EQ(std::string(output_), c.data);
      EXPECT_EQ(output_[c.outputSize - 1], '\0') << "zero-filled over the whole size";
    } else {
      EXPECT_EQ(GetLastError(), c.code);
      EXPECT_EQ(output_[0], '\0') << "puGetPLI zero-fills the output before the exchange";
    }
    EXPECT_EQ(output_[c.outputSize], '#') << "nothing written beyond outputSize";
  }
  // The failing cases count too, so a bad value is not requested a second time.
  EXPECT_EQ(zuza_->Commands().size(), std::size(cases)) << "one PLI request per call";
}

// One direct read takes at most 4095 bytes: a longer reply does not fit it,
// though the work buffer could hold the value.
TEST_F(PliRetrievalTest, AReplyLongerThanOneReadFailsOnAUsbPort) {
  Open(kPliPrinterId);
  // 4200 characters are 2100 pairs, or 0x834, which the three-digit header can still express. The
  // output of 8192 is large enough as well, so what fails is the read.
  SetData(std::string(4200, 'd'));
  std::string output(8192, '#');
  uint32_t length = kUntouched;
  EXPECT_EQ(puGetPLI(handle_, output.data(), 8192, &length), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_REQUEST_FAILED);
  EXPECT_EQ(length, 0u);
}

TEST_F(PliRetrievalTest, AFailedExchangeRefreshesThePort) {
  Open(kPliPrinterId);
  SetData("ABCD");
  // The helper leaves the timing at "at once", which is why it has to be set to "never" again
  // before the call.
  HoldAWriteOutstanding();
  // The request frame waits for the write still outstanding and times out.
  printer_->SetWriteTiming(simprinter::IoTiming::Never());
  EXPECT_EQ(Get(puGetPLI), 0u);
  EXPECT_TRUE(Refreshed());
}

// A null report queues nothing, while an empty string still queues a report without any fields;
// both are refused. The code is expected in the thread's last error and in the handle.
struct GateCase {
  const char* what;
  const char* deviceId;
  const char* report;  // null: nothing pending
  uint32_t code;
};

// Each refusal in the order the gate tests: PLI support, the device ID's
// state (STA:20 before STA:30 before STA:10), then the pending report
// (DBS before DOC before DSC). A case with two refusing tokens shows that
// order.
TEST_F(PliRetrievalTest, TheGateRefusesWithoutTouchingTheOutputOrThePort) {
  const GateCase cases[] = {
      {"no PLI support", "MFG:Talvo;CMD:ZUZA,VKL;MDL:Virtual Printer;STA:10;",
       simprinter::kReadyStatusReport, PU_ERR_COMMAND_SET_MISSING},
      {"foreign printer", "MFG:Other;CMD:PLI;MDL:X;STA:10;", simprinter::kReadyStatusReport,
       PU_ERR_COMMAND_SET_MISSING},
      {"STA:20 before STA:10", "MFG:Talvo;CMD:PLI;STA:10;STA:20;", simprinter::kReadyStatusReport,
       PU_ERR_PLI_STATUS_20},
      {"PLI support before STA", "MFG:Talvo;CMD:ZUZA,VKL;MDL:Virtual Printer;STA:20;",
       simprinter::kReadyStatusReport, PU_ERR_COMMAND_SET_MISSING},
      {"STA:20 before STA:30 and a missing STA:10", "MFG:Talvo;CMD:PLI;STA:30;STA:20;",
       simprinter::kReadyStatusReport, PU_ERR_PLI_STATUS_20},
      {"STA:30 before a missing STA:10", "MFG:Talvo;CMD:PLI;STA:30;",
       simprinter::kReadyStatusReport, PU_ERR_PRINTER_BUSY},
      {"the device ID before the report", "MFG:Talvo;CMD:PLI;STA:20;",
       "DBS:NO;DOC:4,00,1200;DSC:NO;", PU_ERR_PLI_STATUS_20},
      {"not STA:10", "MFG:Talvo;CMD:PLI;STA:11;", simprinter::kReadyStatusReport,
       PU_ERR_REQUEST_FAILED},
      {"no DBS:NO", kPliPrinterId, "DBS:YES;DOC:4,00,NO;DSC:NO;", PU_ERR_PRINTER_BUSY},
      {"DOC:4,00,1200", kPliPrinterId, "DBS:NO;DOC:4,00,1200;DSC:NO;", PU_ERR_PLI_DOC_STATE},
      {"another DOC", kPliPrinterId, "DBS:NO;DOC:4,01,NO;DSC:NO;", PU_ERR_REQUEST_FAILED},
      {"no DSC:NO", kPliPrinterId, "DBS:NO;DOC:4,00,NO;DSC:01;", PU_ERR_REQUEST_FAILED},
      {"DBS before DOC", kPliPrinterId, "DBS:YES;DOC:4,00,1200;DSC:NO;", PU_ERR_PRINTER_BUSY},
      {"DOC before DSC", kPliPrinterId, "DBS:NO;DOC:4,00,1200;DSC:01;", PU_ERR_PLI_DOC_STATE},
      {"a report of two bytes", kPliPrinterId, "", PU_ERR_REQUEST_FAILED},
      {"nothing pending", kPliPrinterId, nullptr, PU_ERR_REQUEST_FAILED},
  };
  for (const auto& c : cases) {
    for (Export get : {Export{puGetPLIAuto}, Export{puGetPLISilent}}) {
      SCOPED_TRACE(c.what);
      TearDown();
      SetUp();
      SetData("ABCD");
      Open(c.deviceId);
      HoldAWriteOutstanding();
      if (c.report != nullptr)
        QueueReport(c.report);
      EXPECT_EQ(Get(get), 0u);
      EXPECT_EQ(GetLastError(), c.code);
      EXPECT_EQ(handle_->lastError, c.code);
      EXPECT_EQ(length_, 0u);
      EXPECT_EQ(output_[0], '#') << "a refusal leaves the output untouched";
      EXPECT_EQ(handle_->writePending, 1u) << "a refusal does not refresh the port";
      EXPECT_TRUE(zuza_->Commands().empty()) << "no PLI request after a refusal";
    }
  }
}

TEST_F(PliRetrievalTest, ADeviceIdThatCannotBeReadRefuses) {
  for (Export get : {Export{puGetPLIAuto}, Export{puGetPLISilent}}) {
    TearDown();
    SetUp();
    SetData("ABCD");
    Open(kPliPrinterId);
    HoldAWriteOutstanding();
    QueueReport(simprinter::kReadyStatusReport);
    winsim::FailNthCall("DeviceIoControl", 1);
    EXPECT_EQ(Get(get), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_REQUEST_FAILED);
    EXPECT_EQ(handle_->lastError, PU_ERR_REQUEST_FAILED);
    EXPECT_EQ(output_[0], '#');
    EXPECT_EQ(handle_->writePending, 1u) << "a refusal does not refresh the port";
    EXPECT_TRUE(zuza_->Commands().empty());
  }
}

// The pending report is read with the transport's default wait, before
// the request goes out.
TEST_F(PliRetrievalTest, TheGatesReadPassesNoTimeOut) {
  SetData("ABCD");
  Open(kPliPrinterId);
  QueueReport(simprinter::kReadyStatusReport);
  PendEveryTransfer();
  ASSERT_EQ(Get(puGetPLIAuto), 1u) << std::hex << GetLastError();
  EXPECT_EQ(Steps(), (std::vector<std::string>{"read 4096 4000", "write 13 3000", "pause 100",
                                               "read 4095 4000", "read 4096 4000"}));
}

TEST_F(PliRetrievalTest, AReadyPrinterDeliversThroughTheGate) {
  const struct {
    const char* what;
    const char* deviceId;
    StatusReportForm form;
  } cases[] = {
      {"raw report", kPliPrinterId, StatusReportForm::kRaw},
      {"report as a status response", kIvecPliPrinterId, StatusReportForm::kGetStatusResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    SetData("0123456789ABCDEF");
    Open(c.deviceId);
    QueueReport("DBS:NO;DOC:4,00,NO;DSC:NO;", c.form);
    ASSERT_EQ(Get(puGetPLIAuto), 1u) << std::hex << GetLastError();
    EXPECT_STREQ(output_, "0123456789ABCDEF");
    EXPECT_EQ(length_, 16u);
    // The report was already waiting, so the only command that reaches the engine is the PLI
    // request itself.
    EXPECT_EQ(zuza_->Commands(), std::vector<std::string>{"PLI"});
  }
}

// An IVEC printer's reply comes as a status response read in chunks: a
// value longer than any one read arrives whole.
TEST_F(PliRetrievalTest, ALongValueArrivesWholeFromAnIvecPrinter) {
  auto ivec = Speak<simprinter::IvecEngine>();
  std::string data;
  for (int i = 0; i < 4300; ++i)
    data += static_cast<char>('A' + i % 23);
  ivec->SetField("PLI", simprinter::PliFieldValue(data));
  Open("MFG:Talvo;CMD:ZUZA,IVEC,IVECPLI;MDL:Virtual Printer;STA:10;");
  QueueReport(simprinter::kReadyStatusReport, StatusReportForm::kGetStatusResponse);
  std::string output(8192, '#');
  uint32_t length = 0;
  ASSERT_EQ(puGetPLIAuto(handle_, output.data(), 8192, &length), 1u) << std::hex << GetLastError();
  EXPECT_EQ(length, 4300u);
  EXPECT_EQ(output.substr(0, 4301), data + '\0');
  printer_->ClearReplies();
}

TEST_F(PliRetrievalTest, SilentUsesTheCachedClassAutoConsultsTheModelTable) {
  SetData("ABCD");
  Open(kPliByModelId);

  QueueReport(simprinter::kReadyStatusReport);
  EXPECT_EQ(Get(puGetPLISilent), 0u) << "a fresh handle is classified without the model table";
  EXPECT_EQ(GetLastError(), PU_ERR_COMMAND_SET_MISSING);
  // Drops whatever the refused call left unread, so that the next call judges the report queued
  // for it.
  printer_->ClearReplies();

  QueueReport(simprinter::kReadyStatusReport);
  ASSERT_EQ(Get(puGetPLIAuto), 1u) << std::hex << GetLastError();
  EXPECT_STREQ(output_, "ABCD");

  // Each call through the gate needs a report of its own, since with nothing pending it is
  // refused.
  QueueReport(simprinter::kReadyStatusReport);
  ASSERT_EQ(Get(puGetPLISilent), 1u) << "the class Auto cached lets Silent through";
  EXPECT_STREQ(output_, "ABCD");
}

TEST_F(PliRetrievalTest, RefusesMissingArguments) {
  Open(kPliPrinterId);
  uint32_t length = 0;
  for (Export get : {Export{puGetPLI}, Export{puGetPLIAuto}, Export{puGetPLISilent}}) {
    EXPECT_EQ(get(nullptr, output_, 8, &length), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(get(handle_, nullptr, 8, &length), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(get(handle_, output_, 0, &length), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(get(handle_, output_, 8, nullptr), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  }
  // The arguments are checked before anything is sent to the port.
  EXPECT_TRUE(printer_->Writes().empty());
}

// A malformed value is a failure of the query: the port is refreshed (the
// monitor's port closed and opened again), through the gate too.
class PliOnAMonitorPortTest : public tlmpu_test::CallLogTest {};

TEST_F(PliOnAMonitorPortTest, AMalformedValueRefreshesThePort) {
  for (Export get : {Export{puGetPLI}, Export{puGetPLIAuto}}) {
    winsim::ResetMachine();
    UseSystem(System::k9x);
    simpeers::InstallPortMonitor(simpeers::PortMonitor::kVidirav);
    simpeers::MonitorPort& port =
        simpeers::AttachMonitorPrinter(simpeers::PortMonitor::kVidirav, "USBPRN01");
    port.Printer().SetDeviceId(kPliPrinterId);
    auto zuza = std::make_shared<ZuzaEngine>();
    zuza->SetField("PLI", "0x2,ABCD");
    port.Printer().SetProtocol(zuza);
    PortHandle* handle = puOpenPort("USBPRN01", 0);
    ASSERT_NE(handle, nullptr) << std::hex << GetLastError();
    if (get != Export{puGetPLI})
      simprinter::QueuePendingStatusReport(port.Printer(), simprinter::kReadyStatusReport,
                                           StatusReportForm::kRaw);
    simpeers::ClearMonitorCalls();
    char output[16];
    uint32_t length = 0;
    EXPECT_EQ(get(handle, output, sizeof output, &length), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_REQUEST_FAILED);
    EXPECT_EQ(zuza->Commands(), std::vector<std::string>{"PLI"});
    EXPECT_EQ(port.Printer().QueuedReplies(), 0u);
    const std::vector<std::string> calls = simpeers::MonitorCalls(simpeers::PortMonitor::kVidirav);
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(calls.end() - 4, calls.end()),
        (std::vector<std::string>{"EndDocPort USBPRN01", "ClosePort USBPRN01", "OpenPort USBPRN01",
                                  "StartDocPort USBPRN01 printer=null job=0 level=2 doc=zero"}))
        << "the refresh ends the query";
    EXPECT_EQ(puClose(handle), 1u);
  }
}

}  // namespace
