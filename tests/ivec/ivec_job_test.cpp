// The IVEC job functions on a USB port, against the virtual printer's IVEC
// engine: requests on the wire, responses read in chunks, the polling.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ivec/ivec_channel.h"
#include "ivec/ivec_documents.h"
#include "ivec/ivec_request_texts.h"
#include "ivec/ivec_response_reader.h"
#include "printer/core/ivec_documents.h"
#include "printer/core/ivec_engine.h"
#include "protocol/usb_exchange_fixture.h"

namespace {

using namespace tlmpu_test;
using simprinter::IvecAnswerKind;
using simprinter::IvecEngine;
using simprinter::IvecRequest;
using simprinter::Misbehaviour;

// Runs the IVEC job steps against a simulated printer whose engine can be told to send other
// answers first, refuse, pad its answer or stay silent. The engine is attached before the port is
// opened. A successful StartJob leaves the job ID in the handle, and ModeShift and EndJob need it
// there. Tests arrange an answer with Misbehave, run a step, and compare the texts written, the
// read sizes and the pauses with what they expect.
class IvecJobTest : public UsbExchangeTest {
 protected:
  void SetUp() override {
    UsbExchangeTest::SetUp();
    ivec_ = Speak<IvecEngine>();
    Open(kIvecPrinterId);
  }
  // Some tests leave replies queued on purpose, such as the flood in the polling test; they are
  // dropped before the base class tears down.
  void TearDown() override {
    printer_->ClearReplies();
    UsbExchangeTest::TearDown();
  }

  std::string JobId() const { return std::string(handle_->jobId); }

  std::shared_ptr<IvecEngine> ivec_;
};

TEST_F(IvecJobTest, OneJobOnTheWire) {
  ASSERT_EQ(tlmpu::IvecStartJob(handle_), 1u);
  EXPECT_EQ(JobId(), "4001");
  ASSERT_EQ(tlmpu::IvecModeShift(handle_), 1u);
  EXPECT_TRUE(ivec_->ModeShifted());
  ASSERT_EQ(tlmpu::IvecEndJob(handle_), 1u);
  EXPECT_EQ(JobId(), "");
  EXPECT_FALSE(ivec_->InJob());

  EXPECT_EQ(WrittenTexts(),
            (std::vector<std::string>{kStartJobOnWire, ModeShiftText("4001"), EndJobText("4001")}));
  // Each step writes one request, pauses 10 ms and has its whole answer after one read.
  EXPECT_EQ(Pauses(), (std::vector<uint32_t>{10, 10, 10}));
  EXPECT_EQ(Reads(), (std::vector<uint32_t>{4096, 4096, 4096}));
  // The code is set although all three steps returned 1, so only the return value tells success
  // from failure.
  EXPECT_EQ(handle_->lastError, PU_ERR_REQUEST_FAILED) << "each step stores its default reason";
}

// Another operation's answer is skipped after 100 ms; the answer after it
// completes the step.
TEST_F(IvecJobTest, AnotherOperationsAnswerIsSkipped) {
  struct Case {
    IvecRequest request;
    IvecAnswerKind other;
  };
  const Case cases[] = {{IvecRequest::kStartJob, IvecAnswerKind::kStatus},
                        {IvecRequest::kModeShift, IvecAnswerKind::kOtherVendorCmd},
                        {IvecRequest::kEndJob, IvecAnswerKind::kStartJob}};
  Misbehaviour how;
  how.otherAnswersFirst = 1;
  for (const auto& c : cases) {
    how.otherAnswer = c.other;
    ivec_->Misbehave(c.request, how);
  }
  ASSERT_EQ(tlmpu::IvecStartJob(handle_), 1u);
  ASSERT_EQ(tlmpu::IvecModeShift(handle_), 1u);
  ASSERT_EQ(tlmpu::IvecEndJob(handle_), 1u);
  // Each step takes two passes: 10 ms before the first read, then 100 ms after the answer that did
  // not fit. Three steps make six reads.
  EXPECT_EQ(Pauses(), (std::vector<uint32_t>{10, 100, 10, 100, 10, 100}));
  EXPECT_EQ(Reads(), Repeated(4096, 6));
  EXPECT_EQ(printer_->QueuedReplies(), 0u);
}

// The polling begins no pass once more than 4000 ms have passed since its
// start; a pass lasts one read and the 100 ms pause (and the USB settle).
TEST_F(IvecJobTest, PollingEndsAfterItsTimeLimit) {
  auto startJobTime = [this](uint32_t others) {
    Misbehaviour how;
    how.otherAnswersFirst = others;
    ivec_->Misbehave(IvecRequest::kStartJob, how);
    uint64_t start = winsim::Now();
    EXPECT_EQ(tlmpu::IvecStartJob(handle_), 1u);
    return winsim::Now() - start;
  };
  const uint64_t pass = startJobTime(1) - startJobTime(0);
  ASSERT_GE(pass, 100u);

  Misbehaviour flood;
  flood.otherAnswersFirst = 500;
  ivec_->Misbehave(IvecRequest::kStartJob, flood);
  Restart();
  EXPECT_EQ(tlmpu::IvecStartJob(handle_), 0u);
  const size_t passes = Reads().size();
  EXPECT_EQ(passes, 4000 / pass + 1);
  EXPECT_LT(passes, tlmpu::kIvecPollPasses);
  EXPECT_EQ(printer_->QueuedReplies(), 501u - passes) << "the rest is left unread";
  EXPECT_EQ(JobId(), "");
  EXPECT_EQ(handle_->lastError, PU_ERR_REQUEST_FAILED);
}

// A response arrives in reads of 4096 bytes; it is read whole across full
// chunks, and not read further once "</cmd>" is in.
TEST_F(IvecJobTest, ResponsesLongerThanOneChunk) {
  struct Case {
    const char* what;
    size_t padTo;
    size_t chunkSize;
    uint32_t result;
    std::vector<uint32_t> reads;
  };
  // A full chunk without the end calls for another read; a short one does not. 4396 bytes take two
  // reads, and exactly 4096 take one because the end is already in. 70000 bytes would need 18
  // reads, but reading stops after 16, at 65536 bytes. In the last case the first read brings only
  // 1000 of 2500 bytes, which passes for the end of the response and fails.
  const Case cases[] = {
      {"one full chunk and a short one", 4096 + 300, 0, 1, {4096, 4096}},
      {"two full chunks and a short one", 8192 + 300, 0, 1, {4096, 4096, 4096}},
      {"exactly one chunk", 4096, 0, 1, {4096}},
      {"more than sixteen chunks", 70000, 0, 0, Repeated(4096, 16)},
      {"split into short pieces", 2500, 1000, 0, {4096}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A case that fails can leave part of its reply queued, and the next case would read that as
    // its own answer.
    printer_->ClearReplies();
    printer_->SetReplyChunkSize(c.chunkSize);
    Misbehaviour how;
    how.padTo = c.padTo;
    ivec_->Misbehave(IvecRequest::kStartJob, how);
    Restart();
    EXPECT_EQ(tlmpu::IvecStartJob(handle_), c.result);
    EXPECT_EQ(Reads(), c.reads);
    EXPECT_EQ(JobId(), c.result ? "4001" : "");
    // Each StartJob that the printer answers moves its job ID on, even when the library rejects
    // the response, so the number is put back for the next case.
    ivec_->SetNextJobId("4001");
  }
}

// Each case but the first is a StartJobResponse that would be taken if it
// began with "<?xml ".
TEST_F(IvecJobTest, ADocumentMustBeginWithTheDeclaration) {
  const std::string answer = StartJobOk("4001");
  ASSERT_EQ(answer.rfind("<?xml ", 0), 0u);
  const std::string afterDeclaration = answer.substr(answer.find("?>") + 2);
  struct Case {
    const char* what;
    std::string reply;
    uint32_t result;
  };
  const Case cases[] = {
      {"the answer as it is", answer, 1},
      {"a blank first", " " + answer, 0},
      {"a tab after <?xml", "<?xml\t" + answer.substr(6), 0},
      {"upper-case XML", "<?XML " + answer.substr(6), 0},
      {"no declaration", afterDeclaration, 0},
      {"shorter than six bytes", "<?xml", 0},
      {"no end", answer.substr(0, answer.find("</cmd>")), 0},
  };
  Misbehaviour silent;
  silent.silent = true;
  silent.times = 0;
  ivec_->Misbehave(IvecRequest::kStartJob, silent);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A handle of its own: one that has read a document takes blanks that
    // follow it for that document's end.
    ASSERT_EQ(puClose(handle_), 1u);
    Open(kIvecPrinterId);
    printer_->QueueReplyText(c.reply);
    Restart();
    EXPECT_EQ(tlmpu::IvecStartJob(handle_), c.result);
    EXPECT_EQ(Reads(), std::vector<uint32_t>{4096});
    printer_->ClearReplies();
  }
}

// Two documents in one read: the one after the awaited answer is kept in
// the handle, and the next request written does not overwrite it.
TEST_F(IvecJobTest, ADocumentReadWithTheAnswerOutlivesTheNextRequest) {
  Misbehaviour silent;
  silent.silent = true;
  ivec_->Misbehave(IvecRequest::kStartJob, silent);
  ivec_->Misbehave(IvecRequest::kModeShift, silent);
  printer_->QueueReplyText(
      simprinter::IvecResponseDocument("StartJobResponse", simprinter::IvecResponseField("OK") +
                                                               simprinter::IvecJobIdField("77")) +
      simprinter::IvecResponseDocument("VendorCmdResponse",
                                       simprinter::IvecResponseField("OK") +
                                           simprinter::IvecVendorFields("ModeShiftResponse", "OK") +
                                           simprinter::IvecJobIdField("77")));
  ASSERT_EQ(tlmpu::IvecStartJob(handle_), 1u);
  EXPECT_EQ(JobId(), "77");
  EXPECT_EQ(tlmpu::IvecModeShift(handle_), 1u) << "the answer read with the job's";
  EXPECT_EQ(Reads(), std::vector<uint32_t>{4096}) << "one read for both";
  EXPECT_EQ(WrittenTexts(), (std::vector<std::string>{kStartJobOnWire, ModeShiftText("77")}));
}

TEST_F(IvecJobTest, NgAndWhatIsLeft) {
  Misbehaviour ng;
  ng.answerNg = true;
  ivec_->Misbehave(IvecRequest::kStartJob, ng);
  EXPECT_EQ(tlmpu::IvecStartJob(handle_), 0u);
  EXPECT_EQ(JobId(), "");

  ASSERT_EQ(tlmpu::IvecStartJob(handle_), 1u);
  ivec_->Misbehave(IvecRequest::kModeShift, ng);
  EXPECT_EQ(tlmpu::IvecModeShift(handle_), 0u);
  EXPECT_EQ(JobId(), "4001") << "a refused mode shift keeps the job";

  // An EndJob answered NG still forgets the job; what follows needs one.
  ivec_->Misbehave(IvecRequest::kEndJob, ng);
  EXPECT_EQ(tlmpu::IvecEndJob(handle_), 0u);
  EXPECT_EQ(JobId(), "");
  EXPECT_TRUE(ivec_->InJob()) << "the printer did not end it";
  // Forgets the requests written so far, so that the empty list below speaks only for the two
  // calls made without a job.
  Restart();
  EXPECT_EQ(tlmpu::IvecModeShift(handle_), 0u);
  EXPECT_EQ(tlmpu::IvecEndJob(handle_), 0u);
  EXPECT_TRUE(printer_->Writes().empty()) << "nothing is written without a job";
  EXPECT_EQ(handle_->lastError, PU_ERR_REQUEST_FAILED);
}

// A job id still held is dropped, not ended, before the next StartJob.
TEST_F(IvecJobTest, StartingAgainReplacesTheJobId) {
  ASSERT_EQ(tlmpu::IvecStartJob(handle_), 1u);
  ASSERT_EQ(tlmpu::IvecStartJob(handle_), 1u);
  EXPECT_EQ(JobId(), "4002");
  EXPECT_EQ(WrittenTexts(), (std::vector<std::string>{kStartJobOnWire, kStartJobOnWire}));
  EXPECT_EQ(ivec_->Log(), (std::vector<std::string>{"StartJob", "StartJob"}));
}

TEST_F(IvecJobTest, JobIdLengths) {
  ivec_->SetNextJobId("ABCDEFGHIJKLMNO");
  ASSERT_EQ(tlmpu::IvecStartJob(handle_), 1u);
  EXPECT_EQ(JobId(), "ABCDEFGHIJKLMNO");
  ASSERT_EQ(tlmpu::IvecModeShift(handle_), 1u);
  EXPECT_EQ(WrittenTexts().back(), ModeShiftText("ABCDEFGHIJKLMNO"));

  // The handle has room for 15 characters and a terminator. A longer ID is refused, not cut short,
  // and the earlier job's ID is gone as well.
  ivec_->SetNextJobId("ABCDEFGHIJKLMNOP");
  EXPECT_EQ(tlmpu::IvecStartJob(handle_), 0u) << "16 characters do not fit";
  EXPECT_EQ(JobId(), "");
}

// The status text of the next GetStatusResponse, read without writing.
TEST_F(IvecJobTest, ReadStatusDeliversTheText) {
  ivec_->SetLeadText("ZST:00;");
  ivec_->SetField("MID", "VX-2201");
  ASSERT_EQ(tlmpu::IvecStartJob(handle_), 1u);
  ASSERT_EQ(tlmpu::IvecModeShift(handle_), 1u);
  // Makes the printer queue the status answer that the read below collects.
  ASSERT_EQ(pulowSendZUZA(handle_, "MID"), 1u);
  Restart();
  char status[64];
  std::memset(status, '#', sizeof status);
  uint32_t count = 0;
  ASSERT_EQ(tlmpu::IvecReadStatus(handle_, status, sizeof status, &count), 1u);
  EXPECT_STREQ(status, "ZST:00;MID:VX-2201;");
  // "ZST:00;" is 7 characters and "MID:VX-2201;" is 12, so the count of 19 leaves out the
  // terminator.
  EXPECT_EQ(count, 19u);
  EXPECT_TRUE(printer_->Writes().empty());
  EXPECT_TRUE(Pauses().empty()) << "no pause before the first pass";
  EXPECT_EQ(tlmpu::IvecReadStatus(nullptr, status, sizeof status, &count), 0u);
  EXPECT_EQ(tlmpu::IvecReadStatus(handle_, status, sizeof status, nullptr), 0u);
}

TEST_F(IvecJobTest, TransportFailuresKeepTheirCodes) {
  ASSERT_EQ(tlmpu::IvecStartJob(handle_), 1u);
  printer_->SetWriteTiming(winsim::IoTiming::Never());
  EXPECT_EQ(tlmpu::IvecModeShift(handle_), 0u);
  EXPECT_EQ(handle_->lastError, PU_ERR_TIMEOUT);
  EXPECT_EQ(JobId(), "4001");
  // The write that timed out is still pending; the refresh clears it so that the EndJob below can
  // write its request.
  EXPECT_EQ(puRefreshPort(handle_), 1u);
  printer_->SetWriteTiming(winsim::IoTiming::AtOnce());

  Misbehaviour silent;
  silent.silent = true;
  ivec_->Misbehave(IvecRequest::kEndJob, silent);
  // This time the request goes out and the answer is missing. A read that times out is reported as
  // a device error, unlike the write above, which kept the timeout code.
  EXPECT_EQ(tlmpu::IvecEndJob(handle_), 0u);
  EXPECT_EQ(handle_->lastError, PU_ERR_DEVICE_IO) << "the read that timed out";
  EXPECT_EQ(JobId(), "");
}

// A read of a later chunk that fails ends the response with the transport's
// code, however well the document began.
TEST_F(IvecJobTest, AFailedReadOfALaterChunkFailsTheResponse) {
  Misbehaviour silent;
  silent.silent = true;
  ivec_->Misbehave(IvecRequest::kStartJob, silent);
  // 6 + 4090 characters fill the 4096-byte chunk exactly, which forces a second read; the engine
  // is silent, so nothing is there for it.
  printer_->QueueReplyText("<?xml " + std::string(4090, ' '));  // one full chunk, no end
  Restart();
  EXPECT_EQ(tlmpu::IvecStartJob(handle_), 0u);
  EXPECT_EQ(Reads(), (std::vector<uint32_t>{4096, 4096}));
  EXPECT_EQ(handle_->lastError, PU_ERR_DEVICE_IO) << "the second read, which timed out";
}

// Without a handle, or without the out length of a response, nothing is
// sent or read and no error is set anywhere.
TEST_F(IvecJobTest, MissingHandleOrOutLengthTouchesNothing) {
  uint32_t length = 7;
  const std::function<uint32_t()> calls[] = {
      [] { return tlmpu::IvecStartJob(nullptr); },
      [] { return tlmpu::IvecModeShift(nullptr); },
      [] { return tlmpu::IvecEndJob(nullptr); },
      [&] { return tlmpu::IvecReadResponse(nullptr, &length); },
      [&] { return tlmpu::IvecReadResponse(handle_, nullptr); },
  };
  // A waiting reply means that a call which did read would have something to take, and would show
  // up in Reads().
  printer_->QueueReplyText("<?xml version=\"1.0\" ?><cmd></cmd>");  // left unread
  Restart();
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    // Two different marks, set anew before each call, show whether the thread's error or the
    // handle's was touched.
    SetLastError(0x1234);
    handle_->lastError = 0x5678;
    EXPECT_EQ(calls[i](), 0u);
    EXPECT_EQ(GetLastError(), 0x1234u);
    EXPECT_EQ(handle_->lastError, 0x5678u);
  }
  // The out-length keeps its 7 as well: a missing handle is noticed before the length is cleared.
  EXPECT_EQ(length, 7u);
  EXPECT_TRUE(printer_->Writes().empty());
  EXPECT_TRUE(Reads().empty());
}

}  // namespace
