// The exchanges on a network port: the reply read in chunks behind its
// length prefix, after the 500 ms pause, and the failure tail. The library
// has no refresh: the port refresh that follows a failed exchange is
// refused there, and the caller and the handle must still hear why the
// exchange failed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/port_handle.h"
#include "peers/network_port_library.h"
#include "printer/core/pli_and_vkl.h"
#include "printer/core/zuza_engine.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"
#include "win32/machine.h"

namespace {

using namespace tlmpu_test;
using simpeers::NetworkCall;

constexpr uint32_t kUntouched = 0x5A5A5A5A;
constexpr const char* kPliPrinterId = "MFG:Talvo;CMD:ZUZA,PLI,VKL;MDL:Kx450;STA:10;";

class NetworkExchangeTest : public SimMachineTest {
 protected:
  void SetUp() override {
    SimMachineTest::SetUp();
    UseSystem(System::kXp);
    simpeers::InstallNetworkLibrary();
    port_ = &simpeers::AttachNetworkPrinter("TLVKNP_A");
    port_->Printer().SetDeviceId(kPliPrinterId);
    zuza_ = std::make_shared<simprinter::ZuzaEngine>();
    port_->Printer().SetProtocol(zuza_);
    handle_ = puOpenPort("TLVKNP_A", PU_OPEN_ALLOW_NETWORK);
    ASSERT_NE(handle_, nullptr) << std::hex << GetLastError();
  }
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(puClose(handle_), 1u);
    }
    ExpectNothingLeftBehind();
  }

  simpeers::NetworkPort* port_ = nullptr;
  std::shared_ptr<simprinter::ZuzaEngine> zuza_;
  PortHandle* handle_ = nullptr;
};

// The request, 500 ms, then the reply: a reply the printer has ready 500 ms
// after the request is found by the first read, and nothing else waits.
TEST_F(NetworkExchangeTest, ThePauseSitsBetweenTheRequestAndTheFirstRead) {
  simprinter::Misbehaviour late;
  late.delayMs = 500;
  zuza_->Misbehave(late);
  zuza_->SetField("MID", "VX-2201");
  winsim::EnableCallLog(true);
  winsim::ClearCallLog();
  simpeers::ClearNetworkLibraryCalls();
  char output[32];
  uint32_t length = 0;
  ASSERT_EQ(pulowGetZUZALong(handle_, "MID", output, sizeof output, &length), 1u)
      << std::hex << GetLastError();
  EXPECT_STREQ(output, "VX-2201");
  std::vector<std::string> pauses;
  for (const auto& entry : winsim::CallLog()) {
    if (entry.rfind("Sleep ", 0) == 0)
      pauses.push_back(entry);
  }
  EXPECT_EQ(pauses, std::vector<std::string>{"Sleep 500"});
  EXPECT_EQ(simpeers::NetworkLibraryCalls(),
            (std::vector<std::string>{"getDeviceId TLVKNP_A 1024", "writePort TLVKNP_A 13",
                                      "readPort TLVKNP_A 4096"}))
      << "the device ID tells that the printer does not speak IVEC";
  winsim::EnableCallLog(false);
}

// A value longer than any one read, whole through the gate and the chunks.
TEST_F(NetworkExchangeTest, ALongPliValueArrivesWhole) {
  std::string data;
  for (int i = 0; i < 2150; ++i)
    data += "0123456789ABCDEF"[i % 16] + std::string(1, 'a' + i % 26);
  ASSERT_EQ(data.size(), 4300u);
  zuza_->SetField("PLI", simprinter::PliFieldValue(data));
  port_->Printer().SetReplyChunkSize(1500);
  simprinter::QueuePendingStatusReport(port_->Printer(), simprinter::kReadyStatusReport,
                                       simprinter::StatusReportForm::kRaw);
  std::string output(8192, '#');
  uint32_t length = 0;
  ASSERT_EQ(puGetPLIAuto(handle_, output.data(), 8192, &length), 1u) << std::hex << GetLastError();
  EXPECT_EQ(length, 4300u);
  EXPECT_EQ(output.substr(0, 4301), data + '\0');
}

TEST_F(NetworkExchangeTest, ThePliQueriesKeepAndReportTheReason) {
  using Export = uint32_t(PU_CALL*)(PortHandle*, char*, uint32_t, uint32_t*);
  const struct {
    const char* what;
    std::string value;
    uint32_t outputSize;
    uint32_t code;
    uint32_t outLength;
  } cases[] = {
      {"buffer too small", simprinter::PliFieldValue("ABCDEF"), 6, PU_ERR_BUFFER_TOO_SMALL, 7},
      {"malformed value", "0x2,ABCD", 16, PU_ERR_REQUEST_FAILED, 0},
  };
  const struct {
    const char* name;
    Export get;
    bool gated;
  } exports[] = {
      {"puGetPLI", puGetPLI, false},
      {"puGetPLIAuto", puGetPLIAuto, true},
      {"puGetPLISilent", puGetPLISilent, true},
  };
  for (const auto& e : exports) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(e.name) + ": " + c.what);
      zuza_->SetField("PLI", c.value);
      if (e.gated)
        simprinter::QueuePendingStatusReport(port_->Printer(), simprinter::kReadyStatusReport,
                                             simprinter::StatusReportForm::kRaw);
      char output[16];
      uint32_t length = kUntouched;
      SetLastError(0);
      EXPECT_EQ(e.get(handle_, output, c.outputSize, &length), 0u);
      EXPECT_EQ(GetLastError(), c.code) << std::hex << GetLastError();
      EXPECT_EQ(handle_->lastError, c.code) << std::hex << handle_->lastError;
      EXPECT_EQ(length, c.outLength);
      port_->Printer().ClearReplies();
    }
  }
}

TEST_F(NetworkExchangeTest, AFailedVklWriteKeepsTheTransportsCode) {
  port_->Fail(NetworkCall::kWritePort, 5);
  SetLastError(0);
  EXPECT_EQ(pulowSendVKL(handle_, "QUERY INK\r\n"), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  EXPECT_EQ(handle_->lastError, PU_ERR_FAILED);
}

TEST_F(NetworkExchangeTest, TheIdentityQueriesKeepTheReason) {
  using Export = uint32_t(PU_CALL*)(PortHandle*, char*, uint32_t, uint32_t*);
  const struct {
    const char* what;
    Export get;
    bool deviceIdFails;
    uint32_t code;
  } cases[] = {
      {"puGetMDL, device ID unreadable", puGetMDL, true, PU_ERR_FAILED},
      {"puGetVER, device ID unreadable", puGetVER, true, PU_ERR_FAILED},
      {"puGetVER, no such field", puGetVER, false, PU_ERR_REQUEST_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    port_->Fail(NetworkCall::kGetDeviceId, c.deviceIdFails ? 5 : 0);
    char output[32];
    uint32_t length = kUntouched;
    SetLastError(0);
    EXPECT_EQ(c.get(handle_, output, sizeof output, &length), 0u);
    EXPECT_EQ(GetLastError(), c.code) << std::hex << GetLastError();
    EXPECT_EQ(handle_->lastError, c.code) << std::hex << handle_->lastError;
  }
  port_->Fail(NetworkCall::kGetDeviceId, 0);
}

}  // namespace
