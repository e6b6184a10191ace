// The peers as rough as real ones: a network library that takes part of a
// write, leaves an out handle untouched or writes past what it reports, a
// monitor that is busy for a while on the coarse tick; and the order in
// which a handle gives its peers up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peers/network_port_library.h"
#include "peers/port_monitors.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu_test;
using Calls = std::vector<std::string>;

constexpr const char* kPrinterId = "MFG:Talvo;CMD:ZUZA;MDL:Kx450;STA:10;";
const std::string kData(40, 'd');

class RoughNetworkTest : public SimMachineTest {
 protected:
  void SetUp() override {
    SimMachineTest::SetUp();
    UseSystem(System::kXp);
    simpeers::InstallNetworkLibrary();
    for (const char* name : {"TLVKNP_A", "TLVKNP_B"})
      simpeers::AttachNetworkPrinter(name).Printer().SetDeviceId(kPrinterId);
  }
  static simpeers::NetworkPort& Port(const char* name) {
    return simpeers::AttachNetworkPrinter(name);
  }
  static uint32_t Write(PortHandle* handle, uint32_t* count) {
    return puWrite(handle, reinterpret_cast<const uint8_t*>(kData.data()),
                   static_cast<uint32_t>(kData.size()), count, 3000);
  }
};

// What the library took is what the caller hears: a short write is no
// failure and no more than was taken. The printer reads a stream: the rest,
// written next, reaches it with the part taken before.
TEST_F(RoughNetworkTest, APartialWriteIsReportedAsWhatWasTaken) {
  PortHandle* handle = puOpenPort("TLVKNP_A", PU_OPEN_ALLOW_NETWORK);
  ASSERT_NE(handle, nullptr);
  for (uint32_t taken : {1u, 17u, 39u}) {
    SCOPED_TRACE(taken);
    Port("TLVKNP_A").TakeAtMost(taken);
    Port("TLVKNP_A").Printer().ClearRecords();
    uint32_t count = 0;
    ASSERT_EQ(Write(handle, &count), 1u);
    EXPECT_EQ(count, taken);
    Port("TLVKNP_A").TakeAtMost(0);
    ASSERT_EQ(puWrite(handle, reinterpret_cast<const uint8_t*>(kData.data()) + taken,
                      static_cast<uint32_t>(kData.size()) - taken, &count, 3000),
              1u);
    EXPECT_EQ(count, kData.size() - taken);
    EXPECT_EQ(Port("TLVKNP_A").Printer().Writes(),
              std::vector<simprinter::Bytes>{simprinter::Bytes(kData.begin(), kData.end())});
  }
  EXPECT_EQ(puClose(handle), 1u);
  ExpectNothingLeftBehind();
}

// Two handles bind the library each for itself: closing one leaves the
// other's binding and port working.
TEST_F(RoughNetworkTest, EachHandleHasItsOwnBinding) {
  PortHandle* first = puOpenPort("TLVKNP_A", PU_OPEN_ALLOW_NETWORK);
  PortHandle* second = puOpenPort("TLVKNP_B", PU_OPEN_ALLOW_NETWORK);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(simpeers::NetworkLibraryInitializations(), 2);
  EXPECT_EQ(puClose(first), 1u);
  EXPECT_EQ(simpeers::NetworkLibraryInitializations(), 1);
  EXPECT_EQ(winsim::ModuleLoadCount(simpeers::kNetworkLibraryFile), 1);
  uint32_t count = 0;
  ASSERT_EQ(Write(second, &count), 1u);
  EXPECT_EQ(count, kData.size());
  EXPECT_EQ(Port("TLVKNP_B").Printer().ReceivedText(), kData);
  Port("TLVKNP_B").Printer().QueueReplyText("back");
  uint8_t buffer[16] = {};
  ASSERT_EQ(puRead(second, buffer, sizeof buffer, &count, 0), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "back");
  EXPECT_EQ(puClose(second), 1u);
  EXPECT_EQ(winsim::ModuleLoadCount(simpeers::kNetworkLibraryFile), 0);
  ExpectNothingLeftBehind();
}

// A library that reports success but gives no port is refused, whether it
// cleared the caller's variable or never wrote it.
TEST_F(RoughNetworkTest, AnOpenThatGivesNoPortIsRefused) {
  for (bool untouched : {false, true}) {
    SCOPED_TRACE(untouched ? "left untouched" : "set to null");
    Port("TLVKNP_A").OpenWithoutPort(!untouched);
    Port("TLVKNP_A").OpenLeavingHandleUntouched(untouched);
    EXPECT_EQ(puOpenPort("TLVKNP_A", PU_OPEN_ALLOW_NETWORK), nullptr);
    EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
    EXPECT_EQ(winsim::ModuleLoadCount(simpeers::kNetworkLibraryFile), 0);
  }
  ExpectNothingLeftBehind();
}

// The status check of the open reads the device ID only as far as the
// library says it returned: what lies past it in the buffer is not read.
TEST_F(RoughNetworkTest, TheStatusCheckedOpenReadsOnlyWhatWasReturned) {
  struct Case {
    const char* what;
    const char* deviceId;
    const char* tail;
    bool opens;
  };
  const Case cases[] = {
      {"ready only past the end", "MFG:Talvo;CMD:ZUZA;MDL:Kx450;", "STA:10;", false},
      {"busy only past the end", kPrinterId, "STA:30;", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Port("TLVKNP_A").Printer().SetDeviceId(c.deviceId);
    Port("TLVKNP_A").DeviceIdTail(c.tail);
    PortHandle* handle = puOpenPort("TLVKNP_A", PU_OPEN_ALLOW_NETWORK | PU_OPEN_CHECK_STATUS);
    EXPECT_EQ(handle != nullptr, c.opens) << std::hex << GetLastError();
    if (handle != nullptr) {
      EXPECT_EQ(puClose(handle), 1u);
    }
  }
  ExpectNothingLeftBehind();
}

class RoughMonitorTest : public tlmpu_test::CallLogTest {
 protected:
  void SetUp() override {
    CallLogTest::SetUp();
    UseSystem(System::k9x);
    simpeers::InstallPortMonitor(simpeers::PortMonitor::kVidirav);
    port_ = &simpeers::AttachMonitorPrinter(simpeers::PortMonitor::kVidirav, "USBPRN01");
    port_->Printer().SetDeviceId(kPrinterId);
  }
  static size_t Writes() {
    size_t writes = 0;
    for (const std::string& call : simpeers::MonitorCalls(simpeers::PortMonitor::kVidirav))
      writes += call.rfind("WritePort ", 0) == 0 ? 1 : 0;
    return writes;
  }

  simpeers::MonitorPort* port_ = nullptr;
};

// A busy device is tried again until the write's budget has passed as the
// tick shows it; with time-out 0 it is tried once. The tick moves in steps
// of 15.625 ms, so the budget ends at the first step past it.
TEST_F(RoughMonitorTest, ABusyMonitorOnTheCoarseTick) {
  winsim::SetCoarseTick(true);
  PortHandle* handle = puOpenPort("USBPRN01", 0);
  ASSERT_NE(handle, nullptr);
  struct Case {
    uint32_t timeout;
    size_t tries;
  };
  // Each busy call takes 10 ms; the tick is read before the first.
  for (const Case& c : {Case{0, 1}, Case{50, 0}}) {
    SCOPED_TRACE(c.timeout);
    port_->BusyFor(10000);
    simpeers::ClearMonitorCalls();
    uint32_t count = 7;
    const uint64_t start = winsim::Now();
    EXPECT_EQ(puWrite(handle, reinterpret_cast<const uint8_t*>(kData.data()),
                      static_cast<uint32_t>(kData.size()), &count, c.timeout),
              0u);
    EXPECT_EQ(GetLastError(), PU_ERR_TIMEOUT);
    EXPECT_EQ(count, 0u);
    if (c.tries != 0) {
      EXPECT_EQ(Writes(), c.tries);
    } else {
      // The tick read first shows the step before the clock (1000000 ms at
      // 1000011); five tries of 10 ms and six tick reads of 1 ms later it
      // shows 1000062, past the 50 ms budget.
      EXPECT_EQ(Writes(), 5u);
      EXPECT_EQ(winsim::Now() - start, 56u);
    }
  }
  port_->BusyFor(0);
  uint32_t count = 0;
  EXPECT_EQ(puWrite(handle, reinterpret_cast<const uint8_t*>(kData.data()),
                    static_cast<uint32_t>(kData.size()), &count, 0),
            1u);
  EXPECT_EQ(count, kData.size());
  EXPECT_EQ(puClose(handle), 1u);
  ExpectNothingLeftBehind();
}

// Destroying the handle closes the monitor's port while the monitor is
// still loaded, and unloads it after.
TEST_F(RoughMonitorTest, TheMonitorPortIsClosedBeforeTheMonitorIsUnloaded) {
  PortHandle* handle = puOpenPort("USBPRN01", 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(puClose(handle), 1u);
  EXPECT_GE(port_->LoadCountAtLastClose(), 1);
  EXPECT_EQ(winsim::ModuleLoadCount(simpeers::MonitorFileName(simpeers::PortMonitor::kVidirav)), 0);
  EXPECT_FALSE(port_->IsOpen());
  ExpectNothingLeftBehind();
}

}  // namespace
