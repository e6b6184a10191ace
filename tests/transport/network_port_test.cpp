// Network ports end to end: the exports on the simulated network port
// library with a virtual printer behind the port, and the check of the
// printer's state that follows the open.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/port_handle.h"
#include "peers/network_port_library.h"
#include "printer/core/scripted_replies.h"
#include "share/port_mutex.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"
#include "transport/network_backend.h"

namespace {

using namespace tlmpu_test;
using simpeers::NetworkCall;
using simpeers::NetworkPort;
using Calls = std::vector<std::string>;

// These tests call the exported functions against a simulated library, and in a few places the
// backend functions beneath them. An open takes the port lock, binds the library, opens the port,
// asks for the device ID if the status flag is set, and finally drains old input with one read; a
// close gives all of it back. The fixture holds the attached port and the open handle, and
// FreshMachine replaces the machine under both, so it must run while no handle is open. Time is
// virtual, which lets the tests demand exact durations.
constexpr uint32_t kNetwork = PU_OPEN_ALLOW_NETWORK;
constexpr uint32_t kChecked = PU_OPEN_ALLOW_NETWORK | PU_OPEN_CHECK_STATUS;

class NetworkPortTest : public CallLogTest {
 protected:
  void SetUp() override {
    CallLogTest::SetUp();
    FreshMachine();
  }
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(puClose(handle_), 1u);
    }
  }

  // The reset discards the earlier port, so port_ is set anew and older pointers to it must not be
  // used. The default ID reports STA:10, a ready state, so a checked open passes unless a test
  // changes the ID or injects a failure.
  void FreshMachine(const simpeers::NetworkLibraryBuild& build = {}, System system = System::kXp) {
    winsim::ResetMachine();
    UseSystem(system);
    simpeers::InstallNetworkLibrary(build);
    port_ = &simpeers::AttachNetworkPrinter("TLVKNP_A");
    port_->Printer().SetDeviceId("MFG:Talvo;CMD:ZUZA;MDL:Kx450;STA:10;");
  }

  // The handle is stored even when null, so TearDown closes just what was really opened. A
  // function that returns a value cannot use ASSERT_NE, so the test goes on after a failed open.
  PortHandle* Open(uint32_t flags = kNetwork) {
    handle_ = puOpenPort("TLVKNP_A", flags);
    EXPECT_NE(handle_, nullptr) << "open failed with " << std::hex << GetLastError();
    return handle_;
  }
  // Clearing handle_ keeps TearDown from closing the same handle twice.
  void Close() {
    EXPECT_EQ(puClose(handle_), 1u);
    handle_ = nullptr;
  }

  // The open and close left nothing: no module, initialisation, open port,
  // port lock or heap block.
  void ExpectAllGone() {
    EXPECT_EQ(winsim::ModuleLoadCount(simpeers::kNetworkLibraryFile), 0);
    EXPECT_EQ(simpeers::NetworkLibraryInitializations(), 0);
    EXPECT_EQ(simpeers::OpenNetworkPorts(), 0u);
    char mutexName[128];
    // The name comes from the library's own builder, so the check follows any change to the
    // naming. If building fails, ASSERT_TRUE leaves this helper before the unfilled buffer is
    // used.
    ASSERT_TRUE(tlmpu::BuildPortMutexName("TLVKNP_A", mutexName, sizeof mutexName));
    EXPECT_FALSE(winsim::NamedMutexExists(mutexName)) << "the port lock is given back";
    ExpectNothingLeftBehind();
  }

  // Measures the simulated clock in milliseconds, so the result does not depend on the speed of
  // the host.
  template <class F>
  uint64_t Elapsed(F step) {
    uint64_t start = winsim::Now();
    step();
    return winsim::Now() - start;
  }

  // Points into the simulated library, which owns the port; each FreshMachine sets it again.
  NetworkPort* port_ = nullptr;
  PortHandle* handle_ = nullptr;
};

TEST_F(NetworkPortTest, OpenBindsTheLibraryDrainsThePrinterAndCloseUnbinds) {
  // Queued before the open, this reply is stale by the time the port is usable. Without the drain,
  // the first puRead would return it as the answer to a new command.
  port_->Printer().QueueReplyText("left over from an earlier job");
  uint64_t elapsed = Elapsed([&] { Open(); });
  EXPECT_EQ(elapsed, 100u) << "the port settles 100 ms after the open";
  // The count matches on the full path, so the module must be loaded from the system directory and
  // not by bare file name.
  EXPECT_EQ(
      winsim::CallCount(std::string("LoadLibraryA ") + winsim::SystemDirectory() + "\\TLMNPPM.DLL"),
      1u);
  EXPECT_EQ(simpeers::NetworkLibraryCalls(),
            (Calls{"InitializeVKNPAP", "openPort TLVKNP_A options=0", "readPort TLVKNP_A 4096"}));
  EXPECT_EQ(simpeers::NetworkLibraryInitializeArgument(), GetModuleHandleA(nullptr))
      << "the calling process's executable";
  EXPECT_EQ(port_->Printer().QueuedReplies(), 0u) << "what the printer still held is discarded";
  EXPECT_TRUE(port_->IsOpen());
  EXPECT_EQ(winsim::ModuleLoadCount(simpeers::kNetworkLibraryFile), 1);

  // From here the log holds only what the close does.
  simpeers::ClearNetworkLibraryCalls();
  Close();
  EXPECT_EQ(simpeers::NetworkLibraryCalls(),
            (Calls{"closePort TLVKNP_A", "UninitializeVKNPAP loaded=1"}))
      << "the library is told before it is unloaded";
  ExpectAllGone();
}

// With PU_OPEN_CHECK_STATUS the device ID decides: busy states refuse at
// once, a ready state needs the drain read, anything else is a failure.
TEST_F(NetworkPortTest, StatusCheckedOpen) {
  struct Case {
    const char* deviceId;
    bool drainFails;
    uint32_t code;  // 0: opens
    uint64_t elapsed;
  };
  // 10 and 20 are ready, in either letter case; 30, 19 and 11 are busy; 40 or no STA field is a
  // plain failure. A ready state followed by a busy one counts as busy. If the ID is ready but the
  // drain keeps failing, the open spends 8000 ms before reporting busy, while the refusals decided
  // by the ID take no time.
  const Case cases[] = {
      {"MFG:Talvo;STA:10;", false, 0, 100},
      {"MFG:Talvo;STA:20;", false, 0, 100},
      {"mfg:talvo;sta:10;", false, 0, 100},
      {"MFG:Talvo;STA:30;", false, PU_ERR_PRINTER_BUSY, 0},
      {"MFG:Talvo;STA:19;", false, PU_ERR_PRINTER_BUSY, 0},
      {"MFG:Talvo;STA:11;", false, PU_ERR_PRINTER_BUSY, 0},
      {"STA:10;STA:30;", false, PU_ERR_PRINTER_BUSY, 0},
      {"MFG:Talvo;STA:40;", false, PU_ERR_FAILED, 0},
      {"MFG:Talvo;", false, PU_ERR_FAILED, 0},
      {"MFG:Talvo;STA:10;", true, PU_ERR_PRINTER_BUSY, 8000},
      {"MFG:Talvo;STA:20;", true, PU_ERR_PRINTER_BUSY, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.deviceId) + (c.drainFails ? ", drain fails" : ""));
    FreshMachine();
    port_->Printer().SetDeviceId(c.deviceId);
    if (c.drainFails)
      port_->Fail(NetworkCall::kReadPort, simpeers::kNetworkPrinterFault);
    PortHandle* handle = nullptr;
    uint64_t elapsed = Elapsed([&] { handle = puOpenPort("TLVKNP_A", kChecked); });
    EXPECT_EQ(elapsed, c.elapsed);
    // The log is copied before puClose can add to it, so in the successful cases its last entry is
    // still the drain read.
    Calls calls = simpeers::NetworkLibraryCalls();
    // Guards the fixed index 2 and the index from the end used below. The first two calls are the
    // initialization and the port open.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[2], "getDeviceId TLVKNP_A 4096");
    if (c.code == 0) {
      ASSERT_NE(handle, nullptr);
      EXPECT_EQ(calls.back(), "readPort TLVKNP_A 4096");
      EXPECT_EQ(puClose(handle), 1u);
    } else {
      EXPECT_EQ(handle, nullptr);
      EXPECT_EQ(GetLastError(), c.code);
      // A refused open unwinds in order: the port is closed first, then the library is
      // uninitialized.
      EXPECT_EQ(calls.back(), "UninitializeVKNPAP loaded=1");
      EXPECT_EQ(calls[calls.size() - 2], "closePort TLVKNP_A");
    }
    ExpectAllGone();
  }
}

TEST_F(NetworkPortTest, FailedChecksAndOpensLeaveNothingBehind) {
  struct Case {
    const char* what;
    uint32_t flags;
    NetworkCall failing;
    bool openWithoutPort;
    Calls calls;
  };
  // The expected log shows how far each open got. closePort appears only where a port was really
  // obtained, so the last two cases go straight from openPort to uninitializing.
  const Case cases[] = {
      {"drain read fails",
       kNetwork,
       NetworkCall::kReadPort,
       false,
       {"InitializeVKNPAP", "openPort TLVKNP_A options=0", "readPort TLVKNP_A 4096",
        "closePort TLVKNP_A", "UninitializeVKNPAP loaded=1"}},
      {"device ID fails",
       kChecked,
       NetworkCall::kGetDeviceId,
       false,
       {"InitializeVKNPAP", "openPort TLVKNP_A options=0", "getDeviceId TLVKNP_A 4096",
        "closePort TLVKNP_A", "UninitializeVKNPAP loaded=1"}},
      {"open refused",
       kNetwork,
       NetworkCall::kOpenPort,
       false,
       {"InitializeVKNPAP", "openPort TLVKNP_A options=0", "UninitializeVKNPAP loaded=1"}},
      {"open gives no port",
       kNetwork,
       NetworkCall::kResetPort,
       true,
       {"InitializeVKNPAP", "openPort TLVKNP_A options=0", "UninitializeVKNPAP loaded=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    // In the last case the failing call is only a filler: the open itself reports success but
    // gives no port, and no error is injected.
    if (!c.openWithoutPort)
      port_->Fail(c.failing, simpeers::kNetworkPrinterFault);
    port_->OpenWithoutPort(c.openWithoutPort);
    // No time passes in any of these cases. In particular, a failed drain without the status flag
    // is final at once, whereas the checked open in the test above spends 8000 ms on it.
    EXPECT_EQ(Elapsed([&] { EXPECT_EQ(puOpenPort("TLVKNP_A", c.flags), nullptr); }), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_FAILED) << "the library's own code is not passed on";
    EXPECT_EQ(simpeers::NetworkLibraryCalls(), c.calls);
    ExpectAllGone();
  }
}

TEST_F(NetworkPortTest, UnknownPortIsRefusedAndUnbound) {
  // With other printers attached, the refusal is due to the unknown name and not to a library
  // without ports.
  simpeers::AttachNetworkPrinter("TLVKNP_B");
  EXPECT_EQ(puOpenPort("TLVKNP_C", kNetwork), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  EXPECT_EQ(winsim::TotalModuleLoads(), 0);
  EXPECT_EQ(simpeers::NetworkLibraryInitializations(), 0);
  ExpectNothingLeftBehind();
}

TEST_F(NetworkPortTest, TransfersThroughTheExports) {
  Open();
  simpeers::ClearNetworkLibraryCalls();

  // One write hands over at most 4096 bytes and still succeeds, so callers must look at the count
  // and send the rest themselves. These 10000 bytes would take three calls: 4096, 4096 and 1808.
  std::vector<uint8_t> data(10000);
  // The pattern repeats only every 256 bytes, so data shifted by less than that would fail the
  // comparison.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 7);
  uint32_t count = 0;
  ASSERT_EQ(puWrite(handle_, data.data(), 10000, &count, 0), 1u);
  EXPECT_EQ(count, 4096u);
  EXPECT_EQ(port_->Printer().Received(), simprinter::Bytes(data.begin(), data.begin() + 4096));

  port_->Printer().QueueReplyText("reply");
  uint8_t buffer[64];
  ASSERT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 5000), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "reply");

  ASSERT_EQ(puDeviceID(handle_, buffer, sizeof buffer, &count), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count),
            "MFG:Talvo;CMD:ZUZA;MDL:Kx450;STA:10;");

  // On this system a plain network open is enough for the prime to reach the printer as a soft
  // reset.
  ASSERT_EQ(puInputPrime(handle_), 1u);
  EXPECT_EQ(port_->Printer().SoftResets(), 1u);

  EXPECT_EQ(simpeers::NetworkLibraryCalls(),
            (Calls{"writePort TLVKNP_A 4096", "readPort TLVKNP_A 64", "getDeviceId TLVKNP_A 64",
                   "resetPort TLVKNP_A"}))
      << "the device ID is asked with the caller's whole length";
}

// The printer's protocol engine answers through the library; a reply due
// later is there once the virtual clock has reached it.
TEST_F(NetworkPortTest, PrinterEngineAnswersOnTheVirtualClock) {
  auto script = std::make_shared<simprinter::ScriptedReplies>();
  // The 50 is the delay in milliseconds between the command and its reply.
  script->Add({"ping", {'p', 'o', 'n', 'g'}, false, 50, 0});
  port_->Printer().SetProtocol(script);
  Open();
  const uint8_t ping[] = {'p', 'i', 'n', 'g'};
  uint8_t buffer[16];
  uint32_t count = 0;
  ASSERT_EQ(puWrite(handle_, ping, sizeof ping, &count, 0), 1u);
  // A read that finds nothing succeeds with a count of 0, so callers must not take a return of 1
  // as proof of data.
  ASSERT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 0), 1u);
  EXPECT_EQ(count, 0u) << "not due yet";
  // This moves the virtual clock to the exact moment the reply falls due.
  Sleep(50);
  ASSERT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 0), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "pong");
}

TEST_F(NetworkPortTest, InputPrimeOnWindows2000NeedsTheFlag) {
  FreshMachine({}, System::k2000);
  // With the flag the prime is carried out; the same open without it is refused as unsupported.
  // The reset count staying at 1 shows that the refused call never reached the printer.
  Open(kNetwork | PU_OPEN_NO_VENDOR_RESET);
  EXPECT_EQ(puInputPrime(handle_), 1u);
  EXPECT_EQ(port_->Printer().SoftResets(), 1u);
  // The first handle must go before the second open, or the port lock would refuse it.
  Close();
  Open(kNetwork);
  EXPECT_EQ(puInputPrime(handle_), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_UNSUPPORTED_PORT);
  EXPECT_EQ(port_->Printer().SoftResets(), 1u);
}

TEST_F(NetworkPortTest, TransferFailuresReportFailed) {
  Open();
  uint8_t buffer[16] = {};
  uint32_t count = 0;
  struct Case {
    NetworkCall call;
    std::function<uint32_t()> run;
  };
  const Case cases[] = {
      {NetworkCall::kWritePort, [&] { return puWrite(handle_, buffer, 4, &count, 0); }},
      {NetworkCall::kReadPort, [&] { return puRead(handle_, buffer, 16, &count, 0); }},
      {NetworkCall::kGetDeviceId, [&] { return puDeviceID(handle_, buffer, 16, &count); }},
      {NetworkCall::kResetPort, [&] { return puInputPrime(handle_); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    port_->Fail(c.call, simpeers::kNetworkPrinterFault);
    // A stale value shows whether a failed transfer really sets the count to 0. The prime takes no
    // count, so it is left out of that check.
    count = 99;
    EXPECT_EQ(c.run(), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
    if (c.call != NetworkCall::kResetPort) {
      EXPECT_EQ(count, 0u);
    }
    // Clears the injected failure so that the next case fails through its own call alone.
    port_->Fail(c.call, 0);
  }
}

TEST_F(NetworkPortTest, OverReportedCountsStayWithinWhatWasPassed) {
  Open();
  // From now on the library claims more bytes than it was handed. The results must be capped at
  // the length passed to it: 4096 for the write, not the caller's 5000, and 16 for the reads,
  // since a larger count would lead callers past the end of their buffer.
  port_->OverReport(500);
  std::vector<uint8_t> data(5000, 'd');
  uint32_t count = 0;
  ASSERT_EQ(puWrite(handle_, data.data(), 5000, &count, 0), 1u);
  EXPECT_EQ(count, 4096u);
  uint8_t buffer[16];
  ASSERT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 0), 1u);
  EXPECT_EQ(count, 16u);
  ASSERT_EQ(puDeviceID(handle_, buffer, sizeof buffer, &count), 1u);
  EXPECT_EQ(count, 16u);
}

TEST_F(NetworkPortTest, ShortBuffersAndNullHandlesNeverReachTheLibrary) {
  Open();
  simpeers::ClearNetworkLibraryCalls();
  uint8_t buffer[4];
  uint32_t count = 5;
  // The backend functions are called directly here, so these refusals are their own and not those
  // of the exports. A length of 2 is too short for a device ID, even though the buffer itself is
  // valid.
  EXPECT_EQ(tlmpu::NetworkDeviceId(handle_, buffer, 2, &count), 0u);
  EXPECT_EQ(handle_->lastError, PU_ERR_FAILED);
  EXPECT_EQ(tlmpu::NetworkRead(handle_, buffer, 0, &count), 0u);
  EXPECT_EQ(tlmpu::NetworkWrite(handle_, buffer, 1, nullptr), 0u);
  EXPECT_EQ(tlmpu::NetworkRead(handle_, nullptr, 4, &count), 0u);

  // A null handle gets PU_ERR_FAILED as the thread's last error.
  const std::function<uint32_t()> nullHandle[] = {
      [] { return tlmpu::NetworkOpen(nullptr); },
      [] { return tlmpu::NetworkClose(nullptr); },
      [&] { return tlmpu::NetworkDeviceId(nullptr, buffer, sizeof buffer, &count); },
      [&] { return tlmpu::NetworkRead(nullptr, buffer, sizeof buffer, &count); },
      [&] { return tlmpu::NetworkWrite(nullptr, buffer, sizeof buffer, &count); },
      [] { return tlmpu::NetworkReset(nullptr); },
  };
  for (size_t i = 0; i < std::size(nullHandle); ++i) {
    SCOPED_TRACE(i);
    // Each call must set the code itself; without this, the value left by the previous one would
    // satisfy the check.
    SetLastError(0);
    EXPECT_EQ(nullHandle[i](), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  }
  // Refused arguments leave the caller's count untouched, unlike a transfer that fails in the
  // library, which sets it to 0.
  EXPECT_EQ(count, 5u);
  EXPECT_TRUE(simpeers::NetworkLibraryCalls().empty());
}

TEST_F(NetworkPortTest, CloseGivesEverythingBackEvenWhenTheLibraryComplains) {
  Open();
  // The close still returns 1 to the caller, and the unbinding and the release of the lock go
  // ahead despite the library's error.
  port_->Fail(NetworkCall::kClosePort, simpeers::kNetworkPrinterFault);
  Close();
  ExpectAllGone();
}

// The port lock keeps a second handle away before the library is bound again.
TEST_F(NetworkPortTest, SecondHandleIsRefusedByThePortLock) {
  Open();
  simpeers::ClearNetworkLibraryCalls();
  EXPECT_EQ(puOpenPort("TLVKNP_A", kNetwork), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_PORT_IN_USE);
  EXPECT_TRUE(simpeers::NetworkLibraryCalls().empty());
  // The one load belongs to the first handle, which stays open and is closed by TearDown.
  EXPECT_EQ(winsim::ModuleLoadCount(simpeers::kNetworkLibraryFile), 1);
}

// Every allocation of the open may fail; each failure leaves nothing behind.
TEST_F(NetworkPortTest, AllocationFailuresDuringOpenLeaveNothingBehind) {
  // The failing allocation moves one further each round until the open succeeds. If an open made
  // three allocations, rounds 1 to 3 would fail and round 4 would end the loop. The checked open
  // is used so that the device ID step is covered too.
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    FreshMachine();
    winsim::FailNthAllocation(n);
    PortHandle* handle = puOpenPort("TLVKNP_A", kChecked);
    // Switched off right after the open, so that a failure not yet used up cannot hit the close or
    // the checks.
    winsim::FailNthAllocation(0);
    if (handle != nullptr) {
      // Success in the first round would mean that no allocation had failed and nothing had been
      // tested.
      EXPECT_GT(n, 1u);
      EXPECT_EQ(puClose(handle), 1u);
      ExpectAllGone();
      break;
    }
    ExpectAllGone();
    // Stops the loop if the open keeps failing for some other reason.
    ASSERT_LT(n, 20u);
  }
}

}  // namespace
