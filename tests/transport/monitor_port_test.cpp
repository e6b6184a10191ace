// Port monitor ports (95/98/Me) end to end: the exports on the simulated
// monitors "vidirav" and "ViRuzEza" with a virtual printer behind each port.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/port_handle.h"
#include "frame/transport_dispatch.h"
#include "peers/port_monitors.h"
#include "printer/core/scripted_replies.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"
#include "transport/monitor_backend.h"

namespace {

using namespace tlmpu_test;
using simpeers::MonitorCall;
using simpeers::MonitorPort;
using simpeers::PortMonitor;
using Calls = std::vector<std::string>;

constexpr PortMonitor kVidirav = PortMonitor::kVidirav;
constexpr PortMonitor kViRuzEza = PortMonitor::kViRuzEza;

class MonitorPortTest : public CallLogTest {
 protected:
  void SetUp() override {
    CallLogTest::SetUp();
    FreshMachine();
  }
  // Closes a handle the test left open. Close sets handle_ to null, so a handle is not closed
  // twice.
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(puClose(handle_), 1u);
    }
  }

  // A 95/98/Me machine with both monitors and a printer on USBPRN01
  // (vidirav) and on QSUSBPRN07 (ViRuzEza).
  void FreshMachine(const simpeers::MonitorBuild& vidiravBuild = {}) {
    // The reset comes first, since it clears the machine that the following calls build up. usb_
    // and qs_ are set anew each time, so a test must not keep older copies of them across this
    // call.
    winsim::ResetMachine();
    UseSystem(System::k9x);
    simpeers::InstallPortMonitor(kVidirav, vidiravBuild);
    simpeers::InstallPortMonitor(kViRuzEza);
    usb_ = &simpeers::AttachMonitorPrinter(kVidirav, "USBPRN01");
    qs_ = &simpeers::AttachMonitorPrinter(kViRuzEza, "QSUSBPRN07");
  }

  PortHandle* Open(const char* portName = "USBPRN01") {
    // Kept in the fixture so that TearDown closes it. Tests that expect an open to fail call the
    // export directly, because a null result fails the check here.
    handle_ = puOpenPort(portName, 0);
    EXPECT_NE(handle_, nullptr) << portName << " failed with " << std::hex << GetLastError();
    return handle_;
  }
  void Close() {
    EXPECT_EQ(puClose(handle_), 1u);
    handle_ = nullptr;
  }

  // What the library called on `monitor` since the last clear.
  static Calls Since(PortMonitor monitor) { return simpeers::MonitorCalls(monitor); }

  // Virtual milliseconds that `step` took.
  template <class F>
  uint64_t Elapsed(F step) {
    // The clock is the simulated one, so long time-outs cost no real time and the bounds can be
    // tight.
    uint64_t start = winsim::Now();
    step();
    return winsim::Now() - start;
  }

  MonitorPort* usb_ = nullptr;
  MonitorPort* qs_ = nullptr;
  PortHandle* handle_ = nullptr;
};

TEST_F(MonitorPortTest, EachFormOpensThroughItsOwnMonitorOnly) {
  struct Case {
    const char* portName;
    PortMonitor serving, other;
    const char* loadedFile;
  };
  const Case cases[] = {{"USBPRN01", kVidirav, kViRuzEza, "vidirav"},
                        {"QSUSBPRN07", kViRuzEza, kVidirav, "ViRuzEza"}};
  const std::string directory = winsim::SystemDirectory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portName);
    // A new machine for each case starts the load counts and the call log afresh, so the counts of
    // 1 and 0 below belong to this open.
    FreshMachine();
    Open(c.portName);
    EXPECT_EQ(winsim::ModuleLoadCount(simpeers::MonitorFileName(c.serving)), 1);
    EXPECT_EQ(winsim::ModuleLoadCount(simpeers::MonitorFileName(c.other)), 0);
    // The bare function name counts loads whatever their argument, and the next check counts the
    // one with the full path. Both being 1 leaves no room for a second attempt elsewhere.
    EXPECT_EQ(winsim::CallCount("LoadLibraryA"), 1u);
    EXPECT_EQ(winsim::CallCount("LoadLibraryA " + directory + "\\" + c.loadedFile), 1u)
        << "by full path from the system directory";
    std::string port = c.portName;
    // The order matters: the monitor is initialized, the port opened and then a document started
    // on it, with neither a printer name nor a job.
    EXPECT_EQ(Since(c.serving),
              (Calls{"InitializeMonitorEx root=null", "OpenPort " + port,
                     "StartDocPort " + port + " printer=null job=0 level=2 doc=zero"}));
    EXPECT_TRUE(Since(c.other).empty());
    EXPECT_EQ(simpeers::OpenMonitorPorts(c.serving), 1u);

    simpeers::ClearMonitorCalls();
    Close();
    // Closing undoes the open in reverse, so the document ends before its port is closed.
    EXPECT_EQ(Since(c.serving), (Calls{"EndDocPort " + port, "ClosePort " + port}));
    EXPECT_EQ(simpeers::OpenMonitorPorts(c.serving), 0u);
    ExpectNothingLeftBehind();
  }
}

TEST_F(MonitorPortTest, DataDeviceIdStatusAndResetThroughTheExports) {
  usb_->Printer().SetDeviceId("MFG:Talvo;CMD:ZUZA;MDL:Kx450;");
  usb_->Printer().SetStatus({0x18, 0x01});
  Open();
  simpeers::ClearMonitorCalls();

  // The buffer is larger than the ID, so the whole text fits; the call list at the end shows what
  // the library asked for with it.
  uint8_t buffer[64];
  uint32_t count = 0;
  ASSERT_EQ(puDeviceID(handle_, buffer, sizeof buffer, &count), 1u);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "MFG:Talvo;CMD:ZUZA;MDL:Kx450;");
  // The count leaves out the terminator: the three fields have 10, 9 and 10 characters, 29
  // together.
  EXPECT_EQ(count, 29u);

  ASSERT_EQ(puGetStatus(handle_, buffer, 4, &count), 1u);
  // The caller offered 4 bytes and the printer had 2, so the count gives what came and not the
  // size of the buffer.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(buffer[0], 0x18);
  EXPECT_EQ(buffer[1], 0x01);

  ASSERT_EQ(puInputPrime(handle_), 1u);
  EXPECT_EQ(usb_->Printer().SoftResets(), 1u);

  const uint8_t data[] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(puWrite(handle_, data, sizeof data, &count, 1000), 1u);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(usb_->Printer().ReceivedText(), "hello");

  usb_->Printer().QueueReplyText("reply");
  ASSERT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 0), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "reply");
  // An empty queue is no error here: the read succeeds with a count of 0.
  ASSERT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 0), 1u) << "nothing queued";
  EXPECT_EQ(count, 0u);

  // The device ID request asks for 63 bytes of the 64, which leaves room for the terminator.
  // Status and read pass the caller's length unchanged, and the reset moves no data either way.
  EXPECT_EQ(Since(kVidirav), (Calls{
                                 "GetPrinterDataFromPort USBPRN01 0x11 in=none out=63",
                                 "GetPrinterDataFromPort USBPRN01 0x22200c in=none out=4",
                                 "GetPrinterDataFromPort USBPRN01 0x7 in=none out=0",
                                 "WritePort USBPRN01 5",
                                 "ReadPort USBPRN01 64",
                                 "ReadPort USBPRN01 64",
                             }));
}

// The printer's protocol engine answers through the monitor; a reply due
// later is there once the virtual clock has reached it.
TEST_F(MonitorPortTest, PrinterEngineAnswersOnTheVirtualClock) {
  auto script = std::make_shared<simprinter::ScriptedReplies>();
  // The script answers "ping" with "pong" 50 ms later, so the first read below comes too early.
  script->Add({"ping", {'p', 'o', 'n', 'g'}, false, 50, 0});
  qs_->Printer().SetProtocol(script);
  Open("QSUSBPRN07");
  const uint8_t ping[] = {'p', 'i', 'n', 'g'};
  uint8_t buffer[16];
  uint32_t count = 0;
  ASSERT_EQ(puWrite(handle_, ping, sizeof ping, &count, 0), 1u);
  ASSERT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 0), 1u);
  EXPECT_EQ(count, 0u) << "not due yet";
  // Moves the virtual clock to the moment the reply is due, and the same read now finds it.
  Sleep(50);
  ASSERT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 0), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "pong");
}

// The monitor is asked for at most 4095 bytes, one less than the buffer,
// and the text is terminated right after what it returned.
TEST_F(MonitorPortTest, DeviceIdAsksForAtMost4095BytesAndTerminates) {
  struct Case {
    uint32_t length;
    uint32_t asked;
    uint32_t overReport;  // a monitor that claims more than it was asked for
  };
  // The length asked for is the smaller of 4095 and the buffer length less one: 10000 and 4096
  // both give 4095, 100 gives 99 and 3 gives 2. In the last case the monitor claims 50 bytes too
  // many, yet the count must stay 99.
  const Case cases[] = {{10000, 4095, 0}, {4097, 4095, 0}, {4096, 4095, 0},
                        {100, 99, 0},     {3, 2, 0},       {100, 99, 50}};
  // The ID has 5010 characters, more than the largest request, so the monitor can fill each one
  // completely.
  usb_->Printer().SetDeviceId("MFG:Talvo;" + std::string(5000, 'x'));
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    usb_->OverReport(c.overReport);
    // The filler makes stray writes visible: behind the terminator it must be untouched.
    std::vector<uint8_t> buffer(c.length, 0xEE);
    uint32_t count = 7;
    simpeers::ClearMonitorCalls();
    ASSERT_EQ(tlmpu::MonitorDeviceId(handle_, buffer.data(), c.length, &count), 1u);
    EXPECT_EQ(Since(kVidirav),
              Calls{"GetPrinterDataFromPort USBPRN01 0x11 in=none out=" + std::to_string(c.asked)});
    EXPECT_EQ(count, c.asked);
    EXPECT_EQ(buffer[c.asked], 0) << "terminated after the text";
    // The text from its eleventh character on is all 'x'. For the 3-byte buffer 2 characters are
    // asked for, and the last one is the 'F' of "MFG".
    EXPECT_EQ(buffer[c.asked - 1], c.asked > 10 ? 'x' : "MFG:Talvo;"[c.asked - 1]);
    for (size_t i = c.asked + 1; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], 0xEE) << "nothing written behind the terminator, at " << i;
  }
}

TEST_F(MonitorPortTest, RefreshClosesAndReopensThePortWithTheSameModule) {
  Open();
  simpeers::ClearMonitorCalls();
  // Forgets the load made by the open, so the count below shows whether the refresh loaded the
  // monitor again.
  winsim::ClearCallLog();
  ASSERT_EQ(puRefreshPort(handle_), 1u);
  EXPECT_EQ(Since(kVidirav),
            (Calls{"EndDocPort USBPRN01", "ClosePort USBPRN01", "OpenPort USBPRN01",
                   "StartDocPort USBPRN01 printer=null job=0 level=2 doc=zero"}));
  EXPECT_EQ(winsim::CallCount("LoadLibraryA"), 0u) << "the monitor stays loaded";
  EXPECT_TRUE(usb_->IsOpen());

  const uint8_t data[] = {'x'};
  uint32_t count = 0;
  EXPECT_EQ(puWrite(handle_, data, 1, &count, 0), 1u) << "the reopened port works";
  Close();
  ExpectNothingLeftBehind();
}

TEST_F(MonitorPortTest, RefreshThatCannotReopenLeavesThePortClosed) {
  struct Case {
    const char* what;
    MonitorCall failing;
    uint32_t code;
    Calls afterClose;
  };
  // The two failures end differently. A refused port leaves nothing to undo, while a refused
  // document comes after the port was opened, so that port has to be closed again. They also
  // report different codes.
  const Case cases[] = {
      {"port refused", MonitorCall::kOpenPort, PU_ERR_FAILED, {"OpenPort USBPRN01"}},
      {"document refused",
       MonitorCall::kStartDocPort,
       PU_ERR_DEVICE_OPEN,
       {"OpenPort USBPRN01", "StartDocPort USBPRN01 printer=null job=0 level=2 doc=zero",
        "ClosePort USBPRN01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    Open();
    // Set after the open, so the first opening succeeds and the refresh is what fails.
    usb_->Fail(c.failing, ERROR_GEN_FAILURE);
    simpeers::ClearMonitorCalls();
    EXPECT_EQ(puRefreshPort(handle_), 0u);
    EXPECT_EQ(GetLastError(), c.code);
    // Both cases begin by closing the old port; what follows depends on where the reopening
    // stopped.
    Calls expected{"EndDocPort USBPRN01", "ClosePort USBPRN01"};
    expected.insert(expected.end(), c.afterClose.begin(), c.afterClose.end());
    EXPECT_EQ(Since(kVidirav), expected);
    EXPECT_FALSE(usb_->IsOpen());

    // A closed port is never handed to the monitor.
    simpeers::ClearMonitorCalls();
    uint8_t buffer[8];
    uint32_t count = 0;
    EXPECT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 0), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_MONITOR_IO);
    EXPECT_EQ(puGetStatus(handle_, buffer, sizeof buffer, &count), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_MONITOR_IO);
    EXPECT_EQ(puInputPrime(handle_), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_MONITOR_IO);
    EXPECT_EQ(puDeviceID(handle_, buffer, sizeof buffer, &count), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_MONITOR_IO);
    count = 5;
    // A write to the closed port reports PU_ERR_FAILED, unlike the four calls above with
    // PU_ERR_MONITOR_IO, and it sets the stale count of 5 to 0.
    EXPECT_EQ(puWrite(handle_, buffer, 1, &count, 0), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
    EXPECT_EQ(count, 0u) << "nothing was written";
    EXPECT_TRUE(Since(kVidirav).empty());

    // The close export still succeeds on a handle whose port is gone, and must not end the
    // document or the port a second time.
    Close();
    EXPECT_TRUE(Since(kVidirav).empty()) << "nothing to close";
    ExpectNothingLeftBehind();
  }
}

TEST_F(MonitorPortTest, SecondPortOpenIsRefusedAndLeavesTheOpenPortAlone) {
  Open();
  simpeers::ClearMonitorCalls();
  // Kept for comparison: if the refused open replaced this value, the handle would lose the port
  // it still has to close.
  HANDLE port = handle_->monitorPort;
  EXPECT_EQ(tlmpu::MonitorPortOpen(handle_), 0u);
  // The code is read from the handle, since this calls the backend directly and not through an
  // export.
  EXPECT_EQ(handle_->lastError, PU_ERR_FAILED);
  EXPECT_EQ(handle_->monitorPort, port);
  EXPECT_TRUE(Since(kVidirav).empty()) << "the monitor is not asked";
  EXPECT_TRUE(usb_->IsOpen());
}

// The monitor keeps its port to one opener; no lock of the library's own is
// taken on this generation.
TEST_F(MonitorPortTest, MonitorRefusesASecondHandleOnTheSamePort) {
  Open();
  // The result is not stored in handle_, which still holds the first handle for TearDown to close.
  EXPECT_EQ(puOpenPort("USBPRN01", 0), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  EXPECT_EQ(winsim::ModuleLoadCount("vidirav.dll"), 1) << "the refused open unloaded its copy";
  EXPECT_TRUE(usb_->IsOpen());
}

// Each busy answer takes kBusyCallMs of virtual time; the retries stop once
// the budget has passed, within one more call.
TEST_F(MonitorPortTest, WriteRetriesABusyDeviceWithinItsBudget) {
  struct Case {
    const char* what;
    uint32_t timeout;
    uint32_t busyWrites;
    uint32_t bytesTaken;
    uint32_t result;
    uint32_t code;
    uint64_t minElapsed, maxElapsed;
    size_t minCalls, maxCalls;
    uint32_t count;
  };
  constexpr uint32_t kAlways = simpeers::kAlwaysBusy;
  constexpr uint64_t kStep = simpeers::kBusyCallMs;
  // A time-out of 20000 gives a budget of 2000 while 15000 stays as it is, so a larger value can
  // mean a shorter wait. The call limit is the budget divided by the time of one busy call, plus 2
  // for the edges. Three busy answers and one success make 4 calls and a count of 6. In the last
  // case the device takes 2 bytes on each try, and the count is 2, not their sum.
  const Case cases[] = {
      {"time-out 0 tries once", 0, kAlways, 0, 0, PU_ERR_TIMEOUT, kStep, 2 * kStep, 1, 1, 0},
      {"20000 ms is capped at 2000", 20000, kAlways, 0, 0, PU_ERR_TIMEOUT, 2000, 2000 + 2 * kStep,
       2, 2000 / kStep + 2, 0},
      {"15000 ms is kept", 15000, kAlways, 0, 0, PU_ERR_TIMEOUT, 15000, 15000 + 2 * kStep, 2,
       15000 / kStep + 2, 0},
      {"busy three times, then written", 500, 3, 0, 1, 0, 3 * kStep, 4 * kStep, 4, 4, 6},
      {"the last attempt's count", 100, kAlways, 2, 0, PU_ERR_TIMEOUT, 100, 100 + 2 * kStep, 2,
       100 / kStep + 2, 2},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    usb_->AnswerBusy(c.busyWrites, simpeers::kBusyCallMs, c.bytesTaken);
    simpeers::ClearMonitorCalls();
    const uint8_t data[] = {'b', 'u', 's', 'y', '!', '!'};
    // A stale value that must be overwritten even when the write times out, where most cases
    // expect 0.
    uint32_t count = 77;
    uint32_t result = 0;
    uint64_t elapsed = Elapsed([&] { result = puWrite(handle_, data, 6, &count, c.timeout); });
    EXPECT_EQ(result, c.result);
    // The error code is compared on failure alone; the 0 in the case that succeeds is just a
    // filler.
    if (c.result == 0) {
      EXPECT_EQ(GetLastError(), c.code);
    }
    EXPECT_GE(elapsed, c.minElapsed);
    EXPECT_LE(elapsed, c.maxElapsed);
    Calls calls = Since(kVidirav);
    EXPECT_GE(calls.size(), c.minCalls);
    EXPECT_LE(calls.size(), c.maxCalls);
    for (const auto& call : calls)
      ASSERT_EQ(call, "WritePort USBPRN01 6") << "every try hands over all the data";
    EXPECT_EQ(count, c.count);
    // Ends the busy answers, which some cases set to go on without limit, so the next case starts
    // from a ready device.
    usb_->AnswerBusy(0);
  }

  // A budget of 0 tries once even when no time passes at all.
  usb_->AnswerBusy(5, 0);
  simpeers::ClearMonitorCalls();
  const uint8_t data[] = {'x'};
  uint32_t count = 0;
  EXPECT_EQ(puWrite(handle_, data, 1, &count, 0), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_TIMEOUT);
  EXPECT_EQ(Since(kVidirav).size(), 1u);
}

TEST_F(MonitorPortTest, WriteFailureOtherThanBusyIsNotRetried) {
  Open();
  usb_->Fail(MonitorCall::kWritePort, ERROR_GEN_FAILURE);
  simpeers::ClearMonitorCalls();
  const uint8_t data[] = {'x'};
  uint32_t count = 0;
  // The time-out leaves plenty of budget, so the single call comes from the kind of error and not
  // from time running out.
  EXPECT_EQ(puWrite(handle_, data, 1, &count, 20000), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  EXPECT_EQ(Since(kVidirav).size(), 1u);
}

TEST_F(MonitorPortTest, TransferFailuresReportMonitorIo) {
  Open();
  uint8_t buffer[32];
  uint32_t count = 9;
  // 17 is the 0x11 of the device ID request; 0x22200C and 7 further down are the status and reset
  // requests. Each is made to fail on its own.
  usb_->FailControl(17, ERROR_GEN_FAILURE);
  EXPECT_EQ(puDeviceID(handle_, buffer, sizeof buffer, &count), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_MONITOR_IO);
  EXPECT_EQ(count, 0u);
  usb_->FailControl(0x22200C, ERROR_GEN_FAILURE);
  // Set again before each transfer, so the 0 afterwards must come from the call that failed.
  count = 9;
  EXPECT_EQ(puGetStatus(handle_, buffer, sizeof buffer, &count), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_MONITOR_IO);
  EXPECT_EQ(count, 0u);
  usb_->FailControl(7, ERROR_GEN_FAILURE);
  EXPECT_EQ(puInputPrime(handle_), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_MONITOR_IO);
  usb_->Fail(MonitorCall::kReadPort, ERROR_GEN_FAILURE);
  // With a reply waiting, a count of 0 can only come from the failure and not from an empty queue.
  usb_->Printer().QueueReplyText("never read");
  count = 9;
  EXPECT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 0), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_MONITOR_IO);
  EXPECT_EQ(count, 0u);
}

// Counts a monitor reports beyond what it was asked for are cut to the
// caller's length.
TEST_F(MonitorPortTest, OverReportedCountsStayWithinTheBuffer) {
  Open();
  usb_->OverReport(1000);
  usb_->Printer().QueueReplyText("abc");
  uint8_t buffer[16];
  uint32_t count = 0;
  ASSERT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 0), 1u);
  // The count is cut to the buffer's 16 bytes although the reply was the 3 bytes "abc". The cut
  // keeps the count within bounds; it does not recover the true number.
  EXPECT_EQ(count, 16u);
  ASSERT_EQ(puGetStatus(handle_, buffer, 4, &count), 1u);
  EXPECT_EQ(count, 4u);
  ASSERT_EQ(puWrite(handle_, buffer, 5, &count, 0), 1u);
  EXPECT_EQ(count, 5u);
}

TEST_F(MonitorPortTest, FailedOpensLeaveNothingBehind) {
  struct Case {
    std::string what;
    simpeers::MonitorBuild build;
    const char* portName;
    MonitorCall failing;  // kEndDocPort: nothing fails
    bool unregister;
    size_t slotOpenPortCalls;
  };
  // A build states whether InitializeMonitorEx is exported, whether it succeeds and which slots of
  // the monitor's table are empty. The final number is how often OpenPort may be reached: 0 when
  // the module or its table is turned down first, and 1 when the port or the document is refused.
  std::vector<Case> cases = {
      {"no module", {}, "USBPRN01", MonitorCall::kEndDocPort, true, 0},
      {"no InitializeMonitorEx", {false, true, {}}, "USBPRN01", MonitorCall::kEndDocPort, false, 0},
      {"InitializeMonitorEx fails",
       {true, false, {}},
       "USBPRN01",
       MonitorCall::kEndDocPort,
       false,
       0},
      {"port not served", {}, "USBPRN02", MonitorCall::kEndDocPort, false, 1},
      {"port refused", {}, "USBPRN01", MonitorCall::kOpenPort, false, 1},
      {"document refused", {}, "USBPRN01", MonitorCall::kStartDocPort, false, 1},
  };
  // These are the slots the library needs. One missing is enough to refuse the monitor before its
  // port is opened; the other six, from 0 to 12, are covered by the next test.
  for (size_t slot : {1, 3, 4, 5, 6, 7, 11})
    cases.push_back({"slot " + std::to_string(slot) + " missing",
                     {true, true, {slot}},
                     "USBPRN01",
                     MonitorCall::kEndDocPort,
                     false,
                     0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshMachine(c.build);
    if (c.unregister)
      winsim::UnregisterModule("vidirav.dll");
    // Faults are set after the new machine is built, because that is when usb_ is assigned.
    if (c.failing != MonitorCall::kEndDocPort)
      usb_->Fail(c.failing, ERROR_GEN_FAILURE);
    SetLastError(0);
    EXPECT_EQ(puOpenPort(c.portName, 0), nullptr);
    // The refresh reports a refused document as PU_ERR_DEVICE_OPEN, but the open export gives the
    // general code in every case here.
    EXPECT_EQ(GetLastError(), PU_ERR_FAILED) << "a refused document is reported as a failure too";
    Calls calls = Since(kVidirav);
    size_t opens = 0;
    for (const auto& call : calls)
      opens += call.rfind("OpenPort", 0) == 0 ? 1 : 0;
    EXPECT_EQ(opens, c.slotOpenPortCalls);
    EXPECT_EQ(simpeers::OpenMonitorPorts(kVidirav), 0u);
    // A monitor that was loaded and then turned down has to be unloaded again.
    EXPECT_EQ(winsim::TotalModuleLoads(), 0);
    ExpectNothingLeftBehind();
  }
}

TEST_F(MonitorPortTest, UnusedSlotsMayBeMissing) {
  // Leaves out all the slots that the test above does not list, and open, device ID and close
  // still work.
  FreshMachine({true, true, {0, 2, 8, 9, 10, 12}});
  Open();
  uint8_t buffer[32];
  uint32_t count = 0;
  EXPECT_EQ(puDeviceID(handle_, buffer, sizeof buffer, &count), 1u);
  Close();
  ExpectNothingLeftBehind();
}

TEST_F(MonitorPortTest, CloseGivesEverythingBackEvenWhenTheMonitorComplains) {
  Open();
  // Both closing calls fail, yet the close goes on from the document to the port and still returns
  // 1, as Close expects. Stopping at the first failure would leave the port and the module behind.
  usb_->Fail(MonitorCall::kEndDocPort, ERROR_GEN_FAILURE);
  usb_->Fail(MonitorCall::kClosePort, ERROR_GEN_FAILURE);
  simpeers::ClearMonitorCalls();
  Close();
  EXPECT_EQ(Since(kVidirav), (Calls{"EndDocPort USBPRN01", "ClosePort USBPRN01"}));
  ExpectNothingLeftBehind();
}

TEST_F(MonitorPortTest, NullHandleAndForeignNamesAreRefused) {
  SetLastError(0);
  // With no handle to hold the code, it goes to the thread's last error, which is cleared first so
  // that an old code cannot pass.
  EXPECT_EQ(tlmpu::MonitorLoadAndOpen(nullptr), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  SetLastError(0);
  EXPECT_EQ(tlmpu::MonitorReset(nullptr), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);

  // The name is of the direct USB form, which neither monitor serves, so the refusal must come
  // before any library is loaded.
  UniqueHandle handle = MakeHandle(System::k9x, "USB001");
  ASSERT_TRUE(handle);
  EXPECT_EQ(tlmpu::MonitorLoadAndOpen(handle.get()), 0u);
  EXPECT_EQ(handle->lastError, PU_ERR_FAILED);
  EXPECT_EQ(winsim::CallCount("LoadLibraryA"), 0u) << "no monitor serves that form";
  handle.reset();
  ExpectNothingLeftBehind();
}

// The backend checks its own arguments, whichever caller it has: each bad
// one is refused with PU_ERR_FAILED in the handle before the monitor is
// asked or the caller's buffer written, and a null handle gets the code as
// the thread's last error.
TEST_F(MonitorPortTest, BackendRefusesEachBadArgumentBeforeAskingTheMonitor) {
  Open();
  uint8_t buffer[8];
  uint32_t count = 99;
  using tlmpu::MonitorDeviceId, tlmpu::MonitorStatus, tlmpu::MonitorRead, tlmpu::MonitorWrite;
  struct Case {
    const char* what;
    std::function<uint32_t(PortHandle*)> call;
  };
  // Each case spoils one argument and leaves the others usable, so the refusal has a single cause.
  // A device ID needs more than 2 bytes of buffer, and 3 is accepted in the test of request
  // lengths above; status, read and write refuse a length of 0.
  const Case refused[] = {
      {"device ID into null",
       [&](PortHandle* h) { return MonitorDeviceId(h, nullptr, 8, &count); }},
      {"device ID into 2 bytes",
       [&](PortHandle* h) { return MonitorDeviceId(h, buffer, 2, &count); }},
      {"device ID without count",
       [&](PortHandle* h) { return MonitorDeviceId(h, buffer, 8, nullptr); }},
      {"status into null", [&](PortHandle* h) { return MonitorStatus(h, nullptr, 8, &count); }},
      {"status into 0 bytes", [&](PortHandle* h) { return MonitorStatus(h, buffer, 0, &count); }},
      {"status without count", [&](PortHandle* h) { return MonitorStatus(h, buffer, 8, nullptr); }},
      {"read into null", [&](PortHandle* h) { return MonitorRead(h, nullptr, 8, &count, 0); }},
      {"read of 0 bytes", [&](PortHandle* h) { return MonitorRead(h, buffer, 0, &count, 0); }},
      {"read without count", [&](PortHandle* h) { return MonitorRead(h, buffer, 8, nullptr, 0); }},
      {"write of null", [&](PortHandle* h) { return MonitorWrite(h, nullptr, 8, &count, 0); }},
      {"write of 0 bytes", [&](PortHandle* h) { return MonitorWrite(h, buffer, 0, &count, 0); }},
      {"write without count",
       [&](PortHandle* h) { return MonitorWrite(h, buffer, 8, nullptr, 0); }},
  };
  simpeers::ClearMonitorCalls();
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    std::memset(buffer, 0xEE, sizeof buffer);
    // Cleared for each case, so a code left by the one before cannot satisfy the check.
    handle_->lastError = 0;
    EXPECT_EQ(c.call(handle_), 0u);
    EXPECT_EQ(handle_->lastError, PU_ERR_FAILED);
    EXPECT_TRUE(Since(kVidirav).empty()) << "the monitor was not asked";
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + sizeof buffer),
              std::vector<uint8_t>(sizeof buffer, 0xEE));
  }

  // The remaining arguments are valid, which leaves the null handle as the one reason to refuse.
  const std::function<uint32_t()> nullHandle[] = {
      [] { return tlmpu::MonitorPortOpen(nullptr); },
      [] { return tlmpu::MonitorPortClose(nullptr); },
      [&] { return MonitorDeviceId(nullptr, buffer, 8, &count); },
      [&] { return MonitorStatus(nullptr, buffer, 8, &count); },
      [&] { return MonitorRead(nullptr, buffer, 8, &count, 0); },
      [&] { return MonitorWrite(nullptr, buffer, 8, &count, 0); },
  };
  for (size_t i = 0; i < std::size(nullHandle); ++i) {
    SCOPED_TRACE(i);
    SetLastError(0);
    EXPECT_EQ(nullHandle[i](), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  }
  // None of the refused calls touched the count. A transfer that fails at the monitor sets it to 0
  // instead, so callers can rely on the 0 only once the arguments were accepted.
  EXPECT_EQ(count, 99u);
  EXPECT_TRUE(Since(kVidirav).empty());
}

// On 95/98/Me the transport of a monitor form is the monitor's port:
// closing it ends the document and the port, opening starts both again.
TEST_F(MonitorPortTest, TransportCloseAndOpenReachTheMonitorPort) {
  Open();
  simpeers::ClearMonitorCalls();
  EXPECT_EQ(tlmpu::CloseTransport(handle_), 1u);
  EXPECT_EQ(simpeers::OpenMonitorPorts(kVidirav), 0u);
  // The handle survives the closing and can open its port again, and the calls match those of a
  // refresh.
  EXPECT_EQ(tlmpu::OpenTransport(handle_), 1u);
  EXPECT_EQ(simpeers::OpenMonitorPorts(kVidirav), 1u);
  EXPECT_EQ(Since(kVidirav),
            (Calls{"EndDocPort USBPRN01", "ClosePort USBPRN01", "OpenPort USBPRN01",
                   "StartDocPort USBPRN01 printer=null job=0 level=2 doc=zero"}));
}

// A handle destroyed while its monitor port is still open (without the
// close export) closes the port and unloads the monitor.
TEST_F(MonitorPortTest, DestroyingAHandleClosesItsOpenPortAndUnloadsTheMonitor) {
  // A local handle, not handle_, so TearDown has nothing to close and the destruction below is the
  // only clean-up.
  UniqueHandle handle = MakeHandle(System::k9x, "USBPRN01");
  ASSERT_TRUE(handle);
  ASSERT_EQ(tlmpu::MonitorLoadAndOpen(handle.get()), 1u);
  ASSERT_EQ(simpeers::OpenMonitorPorts(kVidirav), 1u);
  simpeers::ClearMonitorCalls();
  // Destroys the handle with its port open; the monitor must see the same two calls, in the same
  // order, as from the close export.
  handle.reset();
  EXPECT_EQ(Since(kVidirav), (Calls{"EndDocPort USBPRN01", "ClosePort USBPRN01"}));
  EXPECT_EQ(simpeers::OpenMonitorPorts(kVidirav), 0u);
  EXPECT_EQ(winsim::ModuleLoadCount(simpeers::MonitorFileName(kVidirav)), 0);
  ExpectNothingLeftBehind();
}

// Every allocation of the open may fail; each failure leaves nothing behind.
TEST_F(MonitorPortTest, AllocationFailuresDuringOpenLeaveNothingBehind) {
  // Fails the first allocation, then the second and so on, each on a new machine. The first open
  // that succeeds shows that n has passed the number of allocations it makes, which ends the loop.
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    FreshMachine();
    winsim::FailNthAllocation(n);
    PortHandle* handle = puOpenPort("QSUSBPRN07", 0);
    // Disarms the fault before anything else runs, so a pending failure cannot hit the close or
    // the checks.
    winsim::FailNthAllocation(0);
    if (handle != nullptr) {
      // Success at n = 1 would mean that no allocation was made to fail and the loop had tested
      // nothing.
      EXPECT_GT(n, 1u) << "the open allocates";
      EXPECT_EQ(puClose(handle), 1u);
      ExpectNothingLeftBehind();
      break;
    }
    EXPECT_EQ(simpeers::OpenMonitorPorts(kViRuzEza), 0u);
    ExpectNothingLeftBehind();
    // Keeps the loop from running on without end if the open never succeeds.
    ASSERT_LT(n, 20u);
  }
}

}  // namespace
