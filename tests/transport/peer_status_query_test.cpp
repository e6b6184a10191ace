// The ZUZA status query over the peers: a printer that speaks ZUZA on its
// own behind a port monitor port (one direct read) and behind a network port
// (the framed read that follows the reply's length prefix).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "peers/network_port_library.h"
#include "peers/port_monitors.h"
#include "printer/core/zuza_engine.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu_test;
using simprinter::Misbehaviour;
using simprinter::ZuzaEngine;
using Calls = std::vector<std::string>;

Misbehaviour Silent(uint32_t times) {
  Misbehaviour how;
  how.times = times;
  how.silent = true;
  return how;
}

Misbehaviour Late(uint32_t delayMs) {
  Misbehaviour how;
  how.delayMs = delayMs;
  return how;
}

constexpr const char* kZuzaPrinterId = "MFG:Talvo;CMD:ZUZA,VKL;MDL:Virtual Printer;STA:10;";

class PeerStatusQueryTest : public CallLogTest {
 protected:
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(puClose(handle_), 1u);
    }
    ExpectNothingLeftBehind();
  }

  uint32_t Get(const char* command) {
    std::memset(output_, '#', sizeof output_);
    length_ = 0x5A5A5A5A;
    SetLastError(0);
    return pulowGetZUZALong(handle_, command, output_, sizeof output_, &length_);
  }

  // The transfers the library asked the peer for, without the rest.
  static Calls Transfers(const Calls& calls) {
    Calls transfers;
    for (const auto& call : calls) {
      for (const char* prefix : {"WritePort ", "ReadPort ", "writePort ", "readPort "}) {
        if (call.rfind(prefix, 0) == 0)
          transfers.push_back(call);
      }
    }
    return transfers;
  }

  std::shared_ptr<ZuzaEngine> zuza_ = std::make_shared<ZuzaEngine>();
  PortHandle* handle_ = nullptr;
  char output_[64];
  uint32_t length_ = 0;
};

class MonitorStatusQueryTest : public PeerStatusQueryTest {
 protected:
  void SetUp() override {
    PeerStatusQueryTest::SetUp();
    UseSystem(System::k9x);
    simpeers::InstallPortMonitor(simpeers::PortMonitor::kVidirav);
    port_ = &simpeers::AttachMonitorPrinter(simpeers::PortMonitor::kVidirav, "USBPRN01");
    port_->Printer().SetDeviceId(kZuzaPrinterId);
    port_->Printer().SetProtocol(zuza_);
    handle_ = puOpenPort("USBPRN01", 0);
    ASSERT_NE(handle_, nullptr);
    simpeers::ClearMonitorCalls();
  }
  static Calls Since() { return simpeers::MonitorCalls(simpeers::PortMonitor::kVidirav); }

  simpeers::MonitorPort* port_ = nullptr;
};

// A monitor port counts as a local USB port: one read of 4095 bytes takes
// the reply, one more discards what may remain.
TEST_F(MonitorStatusQueryTest, DirectReadTakesTheReply) {
  zuza_->SetField("MID", "VX-2201");
  ASSERT_EQ(Get("MID"), 1u) << std::hex << GetLastError();
  EXPECT_STREQ(output_, "VX-2201");
  EXPECT_EQ(length_, 7u);
  EXPECT_EQ(zuza_->Commands(), Calls{"MID"});
  EXPECT_EQ(Transfers(Since()),
            (Calls{"WritePort USBPRN01 13", "ReadPort USBPRN01 4095", "ReadPort USBPRN01 4096"}));
}

// A failed exchange refreshes the port: the monitor closes and reopens it.
TEST_F(MonitorStatusQueryTest, SilentPrinterFailsAndTheMonitorPortIsReopened) {
  zuza_->Misbehave(Silent(1));
  EXPECT_EQ(Get("MID"), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_REQUEST_FAILED);
  Calls calls = Since();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(Calls(calls.end() - 4, calls.end()),
            (Calls{"EndDocPort USBPRN01", "ClosePort USBPRN01", "OpenPort USBPRN01",
                   "StartDocPort USBPRN01 printer=null job=0 level=2 doc=zero"}));
  EXPECT_EQ(Transfers(calls).size(), 1u + 8u) << "the request and eight reads";
  EXPECT_TRUE(port_->IsOpen());

  zuza_->SetField("MID", "VX-2201");
  EXPECT_EQ(Get("MID"), 1u) << "the reopened port serves the next query";
}

class NetworkStatusQueryTest : public PeerStatusQueryTest {
 protected:
  void SetUp() override {
    PeerStatusQueryTest::SetUp();
    UseSystem(System::kXp);
    simpeers::InstallNetworkLibrary();
    port_ = &simpeers::AttachNetworkPrinter("TLVKNP_A");
    port_->Printer().SetDeviceId(kZuzaPrinterId);
    port_->Printer().SetProtocol(zuza_);
    handle_ = puOpenPort("TLVKNP_A", PU_OPEN_ALLOW_NETWORK | PU_OPEN_CHECK_STATUS);
    ASSERT_NE(handle_, nullptr);
    simpeers::ClearNetworkLibraryCalls();
    winsim::EnableCallLog(true);
    winsim::ClearCallLog();
  }

  // The pauses the query made, in order.
  static std::vector<uint32_t> Pauses() {
    std::vector<uint32_t> pauses;
    for (const std::string& entry : winsim::CallLog()) {
      if (entry.rfind("Sleep ", 0) == 0)
        pauses.push_back(static_cast<uint32_t>(std::stoul(entry.substr(6))));
    }
    return pauses;
  }

  simpeers::NetworkPort* port_ = nullptr;
};

// A network port gets the framed read: chunks of 4096 bytes until the
// length prefix is reached.
TEST_F(NetworkStatusQueryTest, FramedReadFollowsTheLengthPrefix) {
  zuza_->SetField("MID", "VX-2201");
  ASSERT_EQ(Get("MID"), 1u) << std::hex << GetLastError();
  EXPECT_STREQ(output_, "VX-2201");
  EXPECT_EQ(length_, 7u);
  EXPECT_EQ(Transfers(simpeers::NetworkLibraryCalls()),
            (Calls{"writePort TLVKNP_A 13", "readPort TLVKNP_A 4096"}));
  EXPECT_EQ(Pauses(), std::vector<uint32_t>{500}) << "500 ms before the first read, none after";
}

TEST_F(NetworkStatusQueryTest, ReplyInChunksIsPutTogether) {
  zuza_->SetField("MID", "VX-2201");
  port_->Printer().SetReplyChunkSize(8);
  ASSERT_EQ(Get("MID"), 1u) << std::hex << GetLastError();
  EXPECT_STREQ(output_, "VX-2201");
  Calls transfers = Transfers(simpeers::NetworkLibraryCalls());
  ASSERT_GE(transfers.size(), 3u) << "more than one read";
  for (size_t i = 1; i < transfers.size(); ++i)
    EXPECT_EQ(transfers[i], "readPort TLVKNP_A 4096");
}

// A stream may hand out the reply's length prefix itself in pieces.
TEST_F(NetworkStatusQueryTest, ALengthPrefixInPiecesIsPutTogether) {
  zuza_->SetField("MID", "VX-2201");
  for (size_t piece : {1u, 2u}) {
    SCOPED_TRACE(piece);
    port_->Printer().SetReplyChunkSize(piece);
    ASSERT_EQ(Get("MID"), 1u) << std::hex << GetLastError();
    EXPECT_STREQ(output_, "VX-2201");
  }
}

// A library that takes part of each write: the request frame is written
// whole, the rest after the part taken.
TEST_F(NetworkStatusQueryTest, TheRequestIsWrittenWholeThroughShortWrites) {
  zuza_->SetField("MID", "VX-2201");
  port_->TakeAtMost(4);
  ASSERT_EQ(Get("MID"), 1u) << std::hex << GetLastError();
  EXPECT_STREQ(output_, "VX-2201");
  EXPECT_EQ(zuza_->Commands(), Calls{"MID"});
  EXPECT_EQ(Transfers(simpeers::NetworkLibraryCalls()),
            (Calls{"writePort TLVKNP_A 13", "writePort TLVKNP_A 9", "writePort TLVKNP_A 5",
                   "writePort TLVKNP_A 1", "readPort TLVKNP_A 4096"}));
}

// The reply comes later than the first read: empty reads are waited out.
TEST_F(NetworkStatusQueryTest, LateReplyIsWaitedFor) {
  zuza_->SetField("MID", "VX-2201");
  zuza_->Misbehave(Late(650));
  ASSERT_EQ(Get("MID"), 1u) << std::hex << GetLastError();
  EXPECT_STREQ(output_, "VX-2201");
  Calls transfers = Transfers(simpeers::NetworkLibraryCalls());
  EXPECT_GE(transfers.size(), 3u) << "empty reads before the reply";
  // 500 ms before the first read, then 100 ms after each empty one.
  std::vector<uint32_t> pauses = Pauses();
  ASSERT_EQ(pauses.size(), transfers.size() - 1);
  EXPECT_EQ(pauses.front(), 500u);
  for (size_t i = 1; i < pauses.size(); ++i)
    EXPECT_EQ(pauses[i], 100u) << "pause " << i;
}

TEST_F(NetworkStatusQueryTest, SilentPrinterFailsWithFailed) {
  zuza_->Misbehave(Silent(0));
  EXPECT_EQ(Get("MID"), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  EXPECT_TRUE(port_->IsOpen()) << "a network port is not refreshed; it stays open";
}

// The refresh a network port refuses does not replace the reason the PLI
// query gives: the exchange's own.
TEST_F(NetworkStatusQueryTest, AFailedPliQueryReportsTheExchangesCode) {
  zuza_->Misbehave(Silent(0));
  char data[64];
  uint32_t length = 1;
  EXPECT_EQ(puGetPLI(handle_, data, sizeof data, &length), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  EXPECT_EQ(length, 0u);
}

}  // namespace
