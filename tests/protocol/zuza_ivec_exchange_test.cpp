// The ZUZA exchange with a printer that announces IVEC, at a USB port: the
// request travels inside an IVEC job and the reply comes as the status
// text of a GetStatusResponse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ivec/ivec_request_texts.h"
#include "printer/core/ivec_engine.h"
#include "protocol/usb_exchange_fixture.h"

namespace {

using namespace tlmpu_test;
using simprinter::IvecEngine;
using simprinter::IvecRequest;
using simprinter::Misbehaviour;

constexpr uint32_t kUntouched = 0x5A5A5A5A;
const std::string kMidFrame("\x1b[K\x08\x00\x00\x1e\x00\x06MID;", 13);

class ZuzaIvecExchangeTest : public UsbExchangeTest {
 protected:
  void SetUp() override {
    UsbExchangeTest::SetUp();
    ivec_ = Speak<IvecEngine>();
    ivec_->SetField("MID", "VX-2201");
  }
  void TearDown() override {
    printer_->ClearReplies();
    UsbExchangeTest::TearDown();
  }

  uint32_t Get(uint32_t outputSize = sizeof output_) {
    std::memset(output_, '#', sizeof output_);
    length_ = kUntouched;
    SetLastError(0);
    return pulowGetZUZALong(handle_, "MID", output_, outputSize, &length_);
  }

  std::shared_ptr<IvecEngine> ivec_;
  char output_[64];
  uint32_t length_ = 0;
};

// Start job, mode shift, request, 500 ms, status read, end job.
TEST_F(ZuzaIvecExchangeTest, TheWholeRoadOfOneStatusQuery) {
  Open(kIvecPrinterId);
  uint64_t start = winsim::Now();
  ASSERT_EQ(Get(), 1u) << std::hex << GetLastError();
  const uint64_t elapsed = winsim::Now() - start;
  EXPECT_STREQ(output_, "VX-2201");
  EXPECT_EQ(length_, 7u);
  EXPECT_EQ(WrittenTexts(), (std::vector<std::string>{kStartJobOnWire, ModeShiftText("4001"),
                                                      kMidFrame, EndJobText("4001")}));
  EXPECT_EQ(ivec_->Log(), (std::vector<std::string>{"StartJob", "VendorCmd ModeShift 4001",
                                                    "ZUZA MID", "EndJob 4001"}));
  EXPECT_EQ(Pauses(), (std::vector<uint32_t>{10, 10, 500, 10}));
  EXPECT_EQ(Reads(), Repeated(4096, 4)) << "one document for each step";
  EXPECT_GE(elapsed, 530u);
  EXPECT_EQ(printer_->ControlRequests(winsim::kUsbIoctlDeviceId), 1u)
      << "the device ID is read once, to learn that the printer speaks IVEC";
  EXPECT_EQ(handle_->jobId[0], 0);
  EXPECT_FALSE(ivec_->InJob());

  // puGetMID runs the same job; the command sets are known by now.
  Restart();
  ASSERT_EQ(puGetMID(handle_, output_, sizeof output_, &length_), 1u);
  EXPECT_STREQ(output_, "VX-2201");
  EXPECT_EQ(ivec_->Log().size(), 8u);
  EXPECT_EQ(WrittenTexts().size(), 4u);
  EXPECT_EQ(printer_->ControlRequests(winsim::kUsbIoctlDeviceId), 0u);
}

// Every request written with 3000 ms, every response read with the
// transport's default wait; 10 ms after each IVEC request, 500 ms between
// the status request and its first read.
TEST_F(ZuzaIvecExchangeTest, WaitsAndPausesInTheirPlaces) {
  Open(kIvecPrinterId);
  PendEveryTransfer();
  ASSERT_EQ(Get(), 1u) << std::hex << GetLastError();
  const auto request = [](const std::string& text) {
    return "write " + std::to_string(text.size()) + " 3000";
  };
  EXPECT_EQ(Steps(),
            (std::vector<std::string>{request(kStartJobOnWire), "pause 10", "read 4096 4000",
                                      request(ModeShiftText("4001")), "pause 10", "read 4096 4000",
                                      request(kMidFrame), "pause 500", "read 4096 4000",
                                      request(EndJobText("4001")), "pause 10", "read 4096 4000"}));
}

// Another operation's answer on the way and a status text with the field
// after others do not stop the exchange.
TEST_F(ZuzaIvecExchangeTest, SkipsOtherAnswersAndFindsTheFieldAnywhere) {
  Open(kIvecPrinterId);
  Misbehaviour other;
  other.otherAnswersFirst = 1;
  ivec_->Misbehave(IvecRequest::kStatus, other);
  ivec_->SetLeadText("ZST:00;IDX:MID;MDL:VX;");
  ASSERT_EQ(Get(), 1u);
  EXPECT_STREQ(output_, "VX-2201");
  EXPECT_EQ(Pauses(), (std::vector<uint32_t>{10, 10, 500, 100, 10}));
}

// Every failure: the job that was started is ended, the call reports the
// code the end of the job left (or the transport's), and nothing is left
// open.
TEST_F(ZuzaIvecExchangeTest, FailuresInsideTheJob) {
  struct Case {
    const char* what;
    IvecRequest request;
    Misbehaviour how;
    uint32_t outputSize;
    uint32_t outLength;
    std::vector<std::string> log;
    std::vector<uint32_t> pauses;
  };
  Misbehaviour ng;
  ng.answerNg = true;
  Misbehaviour none;
  none.times = 0;
  const std::vector<std::string> road{"StartJob", "VendorCmd ModeShift 4001", "ZUZA MID",
                                      "EndJob 4001"};
  const Case cases[] = {
      {"value too long for the output", IvecRequest::kStatus, none, 4, 7, road, {10, 10, 500, 10}},
      {"status answered NG", IvecRequest::kStatus, ng, 64, 0, road, {10, 10, 500, 10}},
      {"mode shift refused",
       IvecRequest::kModeShift,
       ng,
       64,
       0,
       {"StartJob", "VendorCmd ModeShift 4001", "EndJob 4001"},
       {10, 10, 10}},
      {"start job refused", IvecRequest::kStartJob, ng, 64, 0, {"StartJob"}, {10}},
  };
  Open(kIvecPrinterId);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ivec_->ClearMisbehaviour();
    if (c.how.times != 0)
      ivec_->Misbehave(c.request, c.how);
    ivec_->SetNextJobId("4001");
    Restart();
    auto before = ivec_->Log().size();
    EXPECT_EQ(Get(c.outputSize), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_REQUEST_FAILED);
    EXPECT_EQ(length_, c.outLength);
    std::vector<std::string> log = ivec_->Log();
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()), c.log);
    EXPECT_EQ(Pauses(), c.pauses);
    EXPECT_FALSE(ivec_->InJob());
    EXPECT_EQ(handle_->jobId[0], 0);
    EXPECT_EQ(printer_->SoftResets(), 0u) << "a job that ended needs no reset";
    EXPECT_EQ(output_[0], '#');
  }
}

// The response buffer is cleared only where it was written since its last
// fill, yet each fill leaves it as a fill of all of it does: after a status
// answer of three chunks, the short EndJob answer read last is all the
// buffer holds, with nothing of the longer documents behind it.
TEST_F(ZuzaIvecExchangeTest, EachFillLeavesOnlyWhatIsReadAfterIt) {
  Open(kIvecPrinterId);
  char output[9000];
  for (const std::string& mid : {std::string(9000 - 1, 'X'), std::string("VX-2201")}) {
    SCOPED_TRACE(mid.size());
    ivec_->SetField("MID", mid);
    ASSERT_EQ(pulowGetZUZALong(handle_, "MID", output, sizeof output, &length_), 1u);
    EXPECT_EQ(length_, mid.size());
    const char* buffer = handle_->responseBuffer;
    const size_t text = strnlen(buffer, sizeof handle_->responseBuffer);
    const std::string last(buffer, text);
    EXPECT_NE(last.find("EndJobResponse"), std::string::npos) << last;
    EXPECT_EQ(last.find("<?xml", 1), std::string::npos) << last;
    EXPECT_LT(text, 1024u) << "a longer document shows behind the last one";
    size_t dirty = 0;
    for (size_t i = text; i < sizeof handle_->responseBuffer; ++i)
      dirty += buffer[i] != 0;
    EXPECT_EQ(dirty, 0u);
    EXPECT_LE(handle_->responseDirtyEnd, 4096u) << "one chunk read since the last fill";
  }
  EXPECT_EQ(Reads(), Repeated(4096, 6 + 4))
      << "StartJob, ModeShift, 3 status chunks, EndJob, then the same with one status chunk";
}

// A status text without the field is read again after 500 ms; the printer
// sends nothing more, so the second read times out.
TEST_F(ZuzaIvecExchangeTest, StatusWithoutTheFieldIsTriedAgain) {
  Open(kIvecPrinterId);
  ivec_->RemoveField("MID");
  EXPECT_EQ(Get(), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_REQUEST_FAILED) << "the end of the job stored it last";
  EXPECT_EQ(Pauses(), (std::vector<uint32_t>{10, 10, 500, 500, 10}));
  EXPECT_EQ(Reads(), Repeated(4096, 5));
  EXPECT_FALSE(ivec_->InJob());
}

// A job the printer will not end is cleared by resetting the port, and the
// exchange fails even though the value was read.
TEST_F(ZuzaIvecExchangeTest, AFailedEndOfJobResetsThePort) {
  struct Case {
    System system;
    uint32_t softResets;
    std::vector<std::vector<uint8_t>> vendorSets;
  };
  const Case cases[] = {{System::kXp, 1, {}}, {System::k2000, 0, {{0x71, 0x00, 0x00}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.system));
    if (handle_ != nullptr)
      puClose(handle_);
    Open(kIvecPrinterId, c.system);
    Misbehaviour ng;
    ng.answerNg = true;
    ivec_->Misbehave(IvecRequest::kEndJob, ng);
    EXPECT_EQ(Get(), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_REQUEST_FAILED);
    EXPECT_EQ(length_, 7u) << "what the read stored stays";
    EXPECT_STREQ(output_, "VX-2201");
    EXPECT_EQ(printer_->SoftResets(), c.softResets);
    EXPECT_EQ(printer_->VendorSets(), c.vendorSets);
    EXPECT_FALSE(ivec_->InJob()) << "the reset ended the printer's job";
    EXPECT_EQ(handle_->jobId[0], 0);
  }
}

// A printer that stops taking writes once it has the ZUZA request: the
// EndJob write stays outstanding, so the port is reset, and the refresh
// after the failure settles that write and closes the device file.
TEST_F(ZuzaIvecExchangeTest, AnEndOfJobNeverWrittenResetsAndRefreshes) {
  struct StallAfterRequest : IvecEngine {
    void OnWrite(simprinter::PrinterCore& printer, const uint8_t* data, size_t bytes) override {
      IvecEngine::OnWrite(printer, data, bytes);
      if (simprinter::LooksLikeZuzaRequest(data, bytes))
        usb->SetWriteTiming(winsim::IoTiming::Never());
    }
    simprinter::UsbPrinter* usb = nullptr;
  };
  auto stalling = std::make_shared<StallAfterRequest>();
  stalling->usb = printer_;
  printer_->SetProtocol(stalling);
  Open(kIvecPrinterId);
  EXPECT_EQ(Get(), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_TIMEOUT) << "the write's own code";
  EXPECT_EQ(WrittenTexts().size(), 3u) << "EndJob never reached the printer";
  EXPECT_EQ(printer_->SoftResets(), 1u);
  EXPECT_FALSE(stalling->InJob()) << "the reset ended the job";
  EXPECT_TRUE(Refreshed());
  EXPECT_EQ(handle_->jobId[0], '4') << "a request never written leaves the job id";
}

// A printer whose device ID cannot be read is taken for one without IVEC.
TEST_F(ZuzaIvecExchangeTest, UnreadableDeviceIdMeansNoJob) {
  Open(kIvecPrinterId);
  printer_->FailControl(winsim::kUsbIoctlDeviceId, ERROR_GEN_FAILURE);
  EXPECT_EQ(Get(), 0u);
  EXPECT_EQ(WrittenTexts(), std::vector<std::string>{kMidFrame});
  EXPECT_EQ(ivec_->Log(), std::vector<std::string>{"ZUZA MID (ignored)"});
  printer_->FailControl(winsim::kUsbIoctlDeviceId, 0);
}

}  // namespace
