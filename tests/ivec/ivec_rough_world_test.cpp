// The IVEC status query in the rough world, on every transport: answers
// that are late, that arrive two in one read or followed by a line end, and
// a printer later than the polling limit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "printer/core/ivec_engine.h"
#include "printer/core/rough_world.h"
#include "support/sim_fixture.h"
#include "support/transport_printers.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu_test;
using simprinter::AnswerKind;
using simprinter::IvecAnswerKind;
using simprinter::IvecEngine;
using simprinter::IvecRequest;
using simprinter::Misbehaviour;
using simprinter::RoughWorld;

constexpr const char* kIvecPrinterId = "MFG:Talvo;CMD:ZUZA,IVEC,VKL;MDL:Virtual Printer;";

class IvecRoughWorldTest : public SimMachineTest {
 protected:
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(puClose(handle_), 1u);
    }
    winsim::EnableCallLog(false);
    ExpectNothingLeftBehind();
  }

  void Attach(Transport transport) {
    transport_ = transport;
    printer_ = &AttachOn(transport);
    printer_->SetDeviceId(kIvecPrinterId);
    ivec_ = std::make_shared<IvecEngine>();
    ivec_->SetField("MID", "VX-2201");
    printer_->SetProtocol(ivec_);
    UseSystem(TransportSystem(transport));
    handle_ = puOpenPort(TransportPortName(transport).c_str(), TransportOpenFlags(transport));
    ASSERT_NE(handle_, nullptr) << std::hex << GetLastError();
  }

  uint32_t Query() {
    char output[64] = {};
    uint32_t length = 0;
    uint32_t done = pulowGetZUZALong(handle_, "MID", output, sizeof output, &length);
    if (done) {
      EXPECT_STREQ(output, "VX-2201");
    }
    return done;
  }

  // The pauses the library made since the call log was cleared.
  static std::vector<uint32_t> Pauses() {
    std::vector<uint32_t> pauses;
    for (const std::string& entry : winsim::CallLog()) {
      if (entry.rfind("Sleep ", 0) == 0)
        pauses.push_back(static_cast<uint32_t>(std::stoul(entry.substr(6))));
    }
    return pauses;
  }

  Transport transport_ = Transport::kUsb;
  simprinter::PrinterCore* printer_ = nullptr;
  std::shared_ptr<IvecEngine> ivec_;
  PortHandle* handle_ = nullptr;
};

// A printer whose answers come 20 ms after each request: on a port whose
// reads return at once the first read brings nothing, which means "not
// yet"; the job runs to its end on every transport.
TEST_F(IvecRoughWorldTest, LateAnswersAreWaitedForOnEveryTransport) {
  for (Transport transport : kAllTransports) {
    SCOPED_TRACE(TransportName(transport));
    winsim::ResetMachine();
    Attach(transport);
    RoughWorld rough;
    rough.Of(AnswerKind::kIvec) = {20, 0};
    printer_->SetRoughWorld(rough);
    EXPECT_EQ(Query(), 1u) << std::hex << GetLastError();
    EXPECT_FALSE(ivec_->InJob());
    EXPECT_EQ(ivec_->Log().size(), 4u) << "StartJob, ModeShift, the request, EndJob";
    EXPECT_EQ(Query(), 1u);
    EXPECT_EQ(puClose(handle_), 1u);
    handle_ = nullptr;
  }
}

// The pauses on the network port, exactly: 10 ms after each request, 100 ms
// after each read that brought nothing, 500 ms before the status is read.
TEST_F(IvecRoughWorldTest, ANetworkReadThatBringsNothingPausesAndReadsAgain) {
  Attach(Transport::kNetwork);
  RoughWorld rough;
  rough.Of(AnswerKind::kIvec) = {20, 0};
  printer_->SetRoughWorld(rough);
  winsim::EnableCallLog(true);
  winsim::ClearCallLog();
  ASSERT_EQ(Query(), 1u);
  EXPECT_EQ(Pauses(), (std::vector<uint32_t>{10, 100, 10, 100, 500, 10, 100}));
}

// A wait on a port whose reads return at once ends at the polling limit:
// the 4000 ms, measured as the tick shows them, fine or coarse.
TEST_F(IvecRoughWorldTest, NotYetEndsAtThePollingLimit) {
  for (bool coarse : {false, true}) {
    SCOPED_TRACE(coarse ? "coarse tick" : "fine tick");
    winsim::ResetMachine();
    Attach(Transport::kNetwork);
    winsim::SetCoarseTick(coarse);
    Misbehaviour silent;
    silent.silent = true;
    ivec_->Misbehave(IvecRequest::kStartJob, silent);
    winsim::EnableCallLog(true);
    winsim::ClearCallLog();
    const uint64_t start = winsim::Now();
    EXPECT_EQ(Query(), 0u);
    const std::vector<uint32_t> pauses = Pauses();
    ASSERT_GE(pauses.size(), 2u);
    EXPECT_EQ(pauses[0], 10u);
    size_t waits = 0;
    while (1 + waits < pauses.size() && pauses[1 + waits] == 100)
      ++waits;
    // Each pass costs the pause and its tick reads; the last pass begins
    // within the limit, the next would not. On either tick that is 40
    // passes and 4052 ms from the query's start to its end.
    EXPECT_EQ(waits, 40u);
    EXPECT_EQ(winsim::Now() - start, 4052u);
    EXPECT_EQ(puClose(handle_), 1u);
    handle_ = nullptr;
  }
}

// Two documents in one read: the other operation's answer is skipped and
// the awaited one, read with it, is not lost. Bytes after "</cmd>" (a line
// end, blanks), in the same read or a read of their own, are no response.
TEST_F(IvecRoughWorldTest, JoinedAndTrailedDocuments) {
  // The query's virtual time on USB, on the network port and through a
  // monitor: no wait for a time-out in any of them. A line end read on its
  // own costs a read and a pause after each of the job's four documents.
  struct Case {
    const char* what;
    uint32_t join, trail, trailAlone;
    uint64_t usbMs, networkMs, monitorMs;
  };
  const Case cases[] = {
      {"two documents in one read", 100, 0, 0, 1539, 639, 643},
      {"a line end in the same read", 0, 100, 0, 1639, 639, 643},
      {"a line end as a read of its own", 0, 100, 100, 2443, 1043, 1047},
      {"a line end joined with the next document", 100, 100, 100, 1539, 639, 643},
  };
  for (Transport transport : kAllTransports) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(TransportName(transport)) + ": " + c.what);
      winsim::ResetMachine();
      Attach(transport);
      RoughWorld rough;
      rough.joinPercent = c.join;
      rough.trailPercent = c.trail;
      rough.trailAlonePercent = c.trailAlone;
      printer_->SetRoughWorld(rough);
      Misbehaviour other;
      other.otherAnswersFirst = 1;
      other.otherAnswer = IvecAnswerKind::kStatus;
      ivec_->Misbehave(IvecRequest::kStartJob, other);
      const uint64_t start = winsim::Now();
      EXPECT_EQ(Query(), 1u) << std::hex << GetLastError();
      const uint64_t expectedMs = transport == Transport::kUsb       ? c.usbMs
                                  : transport == Transport::kNetwork ? c.networkMs
                                                                     : c.monitorMs;
      EXPECT_EQ(winsim::Now() - start, expectedMs);
      EXPECT_FALSE(ivec_->InJob());
      EXPECT_EQ(Query(), 1u);
      EXPECT_EQ(puClose(handle_), 1u);
      handle_ = nullptr;
    }
  }
}

// The line end of a document an earlier handle read is still on the port
// when a new handle begins: alone, or run together with the first answer,
// it is no response.
TEST_F(IvecRoughWorldTest, ALineEndLeftFromAnEarlierHandle) {
  for (Transport transport : kAllTransports) {
    for (uint32_t join : {0u, 100u}) {
      SCOPED_TRACE(std::string(TransportName(transport)) + (join ? " joined" : " alone"));
      winsim::ResetMachine();
      Attach(transport);
      RoughWorld rough;
      rough.joinPercent = join;
      printer_->SetRoughWorld(rough);
      printer_->QueueReplyText(" \r\n");
      EXPECT_EQ(Query(), 1u) << std::hex << GetLastError();
      EXPECT_EQ(puClose(handle_), 1u);
      handle_ = nullptr;
    }
  }
}

// A network library that takes part of each write: every request is
// written whole, the rest after the part taken, and the job runs.
TEST_F(IvecRoughWorldTest, RequestsAreWrittenWholeThroughShortWrites) {
  for (uint32_t most : {1u, 50u}) {
    SCOPED_TRACE(most);
    winsim::ResetMachine();
    Attach(Transport::kNetwork);
    simpeers::AttachNetworkPrinter(TransportPortName(Transport::kNetwork)).TakeAtMost(most);
    EXPECT_EQ(Query(), 1u) << std::hex << GetLastError();
    EXPECT_FALSE(ivec_->InJob());
    EXPECT_EQ(ivec_->Log().size(), 4u);
    EXPECT_EQ(puClose(handle_), 1u);
    handle_ = nullptr;
  }
}

// A document cut into pieces on a port whose reads return at once is put
// together across reads.
TEST_F(IvecRoughWorldTest, SplitDocumentsOnPolledPorts) {
  for (Transport transport : {Transport::kNetwork, Transport::kVidirav, Transport::kViRuzEza}) {
    for (uint64_t seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(std::string(TransportName(transport)) + " seed " + std::to_string(seed));
      winsim::ResetMachine();
      Attach(transport);
      RoughWorld rough;
      rough.seed = seed;
      rough.splitPercent = 100;
      rough.Of(AnswerKind::kIvec) = {5, 30};
      printer_->SetRoughWorld(rough);
      EXPECT_EQ(Query(), 1u) << std::hex << GetLastError();
      EXPECT_FALSE(ivec_->InJob());
      EXPECT_EQ(puClose(handle_), 1u);
      handle_ = nullptr;
    }
  }
}

// A printer later than the polling limit fails the query it is late for;
// its late StartJobResponse is not taken for the next job's, so the next
// query succeeds. So does the next query after a StartJob the printer never
// answered: with no second StartJobResponse the first was the job's own.
TEST_F(IvecRoughWorldTest, APrinterLaterThanTheLimitDoesNotLeaveTheHandleFailing) {
  struct Case {
    const char* what;
    Misbehaviour how;
    std::vector<uint32_t> worst;  // 1: must succeed
  };
  Misbehaviour late;
  late.delayMs = 4500;
  Misbehaviour silent;
  silent.silent = true;
  const Case cases[] = {{"late", late, {0, 1, 1}}, {"silent", silent, {0, 1, 1}}};
  for (Transport transport : kAllTransports) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(TransportName(transport)) + ": " + c.what);
      winsim::ResetMachine();
      Attach(transport);
      // A printer answers in the order of the requests, however late.
      RoughWorld inOrder;
      inOrder.Of(AnswerKind::kIvec) = {1, 0};
      printer_->SetRoughWorld(inOrder);
      ivec_->Misbehave(IvecRequest::kStartJob, c.how);
      for (size_t query = 0; query < c.worst.size(); ++query) {
        SCOPED_TRACE(query);
        uint32_t done = Query();
        if (c.worst[query] == 1) {
          EXPECT_EQ(done, 1u) << std::hex << GetLastError();
        } else if (query == 0) {
          EXPECT_EQ(done, 0u);
        }
      }
      EXPECT_EQ(puClose(handle_), 1u);
      handle_ = nullptr;
    }
  }
}

}  // namespace
