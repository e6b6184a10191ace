// The ZUZA exchange with a printer that does not speak IVEC, at a USB
// port: one request frame, 100 ms, then one read per try.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "printer/core/zuza_engine.h"
#include "protocol/usb_exchange_fixture.h"

namespace {

using namespace tlmpu_test;
using simprinter::Misbehaviour;
using simprinter::ZuzaEngine;

// Runs the exchange against an engine that answers each request frame, and checks the value
// together with its cost in reads and pauses. A call writes one frame, pauses 100 ms and reads up
// to 4095 bytes; a reply without the field leads to another read 300 ms later, up to 8 in total.
// Once a reply settles the outcome, reads of 4096 bytes drain the port. Misbehaviour settings and
// queued replies steer the printer into the failure paths, and the call log shows which path was
// taken.
constexpr uint32_t kUntouched = 0x5A5A5A5A;
// The whole request as it must appear on the wire. Callers pass the bare command, and the closing
// ';' is added by the library.
const std::vector<uint8_t> kMidFrame{0x1B, 0x5B, 0x4B, 0x08, 0x00, 0x00, 0x1E,
                                     0x00, 0x06, 'M',  'I',  'D',  ';'};

class ZuzaDirectExchangeTest : public UsbExchangeTest {
 protected:
  void SetUp() override {
    UsbExchangeTest::SetUp();
    zuza_ = Speak<ZuzaEngine>();
    Open(kZuzaPrinterId);
  }

  uint32_t Get(const char* command, uint32_t outputSize = sizeof output_) {
    std::memset(output_, '#', sizeof output_);
    length_ = kUntouched;
    SetLastError(0);
    return pulowGetZUZALong(handle_, command, output_, outputSize, &length_);
  }

  std::shared_ptr<ZuzaEngine> zuza_;
  char output_[64];
  uint32_t length_ = 0;
};

// The value arrives in the first read; one more read drains the port and
// waits out its 4000 ms with nothing to read.
TEST_F(ZuzaDirectExchangeTest, OneFrameOneReadAndADrain) {
  zuza_->SetField("MID", "VX-2201");
  uint64_t start = winsim::Now();
  ASSERT_EQ(Get("MID"), 1u);
  EXPECT_STREQ(output_, "VX-2201");
  EXPECT_EQ(length_, 7u);
  // The value and its terminator take indexes 0 to 7, so index 8 is the first byte that only the
  // zero-fill can have cleared.
  EXPECT_EQ(output_[8], 0) << "the output is zero-filled over its whole size";
  EXPECT_EQ(output_[63], 0);
  EXPECT_EQ(printer_->Writes(), std::vector<std::vector<uint8_t>>{kMidFrame});
  EXPECT_EQ(zuza_->Commands(), std::vector<std::string>{"MID"});
  EXPECT_EQ(Pauses(), std::vector<uint32_t>{100});
  // The read of 4095 is the try itself and the one of 4096 is the drain, so the two can be told
  // apart by size.
  EXPECT_EQ(Reads(), (std::vector<uint32_t>{4095, 4096}));
  EXPECT_GE(winsim::Now() - start, 100u + 4000u);
  EXPECT_EQ(printer_->OpenFiles(), 0u);
}

TEST_F(ZuzaDirectExchangeTest, FieldAfterOtherFieldsAndPuGetMid) {
  // "IDX:MID;" carries the name as a value ahead of the real field, and the search must not stop
  // there.
  zuza_->SetLeadText("ZST:00;MDL:X;IDX:MID;");
  zuza_->SetField("MID", "Q7");
  ASSERT_EQ(Get("MID"), 1u);
  EXPECT_STREQ(output_, "Q7");

  std::memset(output_, '#', sizeof output_);
  ASSERT_EQ(puGetMID(handle_, output_, sizeof output_, &length_), 1u);
  EXPECT_STREQ(output_, "Q7");
  EXPECT_EQ(length_, 2u);
  EXPECT_EQ(zuza_->Commands(), (std::vector<std::string>{"MID", "MID"}))
      << "puGetMID sends one request frame";
  // Called after the command list has been compared, because it sends a request of its own.
  EXPECT_EQ(pulowGetZUZA(handle_, "MID", output_, sizeof output_, &length_), 1u);
}

// Each failure case: how the printer behaves, what the call reports, and
// the reads and pauses it took.
TEST_F(ZuzaDirectExchangeTest, FailuresAndWhatTheyCost) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    uint32_t outputSize;
    uint32_t code;
    uint32_t outLength;
    std::vector<uint32_t> reads;
    std::vector<uint32_t> pauses;
  };
  // Both lambdas take the setting by value, so the returned function does not depend on a local
  // that is gone when the case runs.
  auto misbehave = [this](Misbehaviour how) { return [this, how] { zuza_->Misbehave(how); }; };
  Misbehaviour silent;
  silent.silent = true;
  Misbehaviour overstated;
  overstated.lengthExcess = 5000;  // prefix 5000 + reply: (length >> 12) + 1 = 2 drain reads
  Misbehaviour hugeClaim;
  hugeClaim.lengthExcess = 0xFFFF;  // prefix 0xFFFF: 16 drain reads, capped at 10
  // For the missing field the engine's own answer and the 7 queued replies make 8 tries, with 100
  // ms before the first and 300 ms before each of the others, and no drain after them. A value of
  // 8 characters leaves no room for a terminator in 8 bytes, so it is refused and its length
  // reported. A reply cut into pieces of 6 is not joined: the first piece is shorter than its
  // prefix says, and the call fails. When the read itself times out, no drain follows.
  const Case cases[] = {
      {"field missing in 8 replies",
       [this] {
         zuza_->RemoveField("MID");
         for (int i = 0; i < 7; ++i)
           printer_->QueueReply(simprinter::ZuzaReply("ZST:00;"));
       },
       64, PU_ERR_REQUEST_FAILED, 0, Repeated(4095, 8), Repeated(300, 7, {100})},
      // An empty value closing the reply is no field at all.
      {"empty value stops at once",
       [this, silent] {
         zuza_->Misbehave(silent);
         printer_->QueueReply(simprinter::ZuzaReply("ZST:00;MID:;MDL:X;"));
       },
       64,
       PU_ERR_BUFFER_TOO_SMALL,
       0,
       {4095, 4096},
       {100}},
      {"value of exactly the output size",
       [this] { zuza_->SetField("MID", "ABCDEFGH"); },
       8,
       PU_ERR_BUFFER_TOO_SMALL,
       8,
       {4095, 4096},
       {100}},
      {"length prefix beyond the read",
       misbehave(overstated),
       64,
       PU_ERR_REQUEST_FAILED,
       0,
       {4095, 4096, 4096},
       {100}},
      {"discard reads capped at 10",
       misbehave(hugeClaim),
       64,
       PU_ERR_REQUEST_FAILED,
       0,
       Repeated(4096, 10, {4095}),
       {100}},
      {"reply split over reads",
       [this] { printer_->SetReplyChunkSize(6); },
       64,
       PU_ERR_REQUEST_FAILED,
       0,
       {4095, 4096},
       {100}},
      {"no reply: the read times out", misbehave(silent), 64, PU_ERR_DEVICE_IO, 0, {4095}, {100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one printer, so it is put back to a normal state before arrange changes it.
    // Doing this afterwards would wipe out the case's own settings and queued replies.
    zuza_->ClearMisbehaviour();
    zuza_->SetField("MID", "VX-2201");
    printer_->SetReplyChunkSize(0);
    printer_->ClearReplies();
    c.arrange();
    // Cleared last, so the reads and pauses compared below come from this call alone.
    winsim::ClearCallLog();
    EXPECT_EQ(Get("MID", c.outputSize), 0u);
    EXPECT_EQ(GetLastError(), c.code);
    EXPECT_EQ(length_, c.outLength);
    EXPECT_EQ(Reads(), c.reads);
    EXPECT_EQ(Pauses(), c.pauses);
    EXPECT_EQ(output_[0], '#') << "the output is written only when a value is copied";
  }
}

// Zero-byte reads count as tries without the field; the reply that
// follows them still ends the exchange.
TEST_F(ZuzaDirectExchangeTest, EmptyReadsAreTriesOfTheirOwn) {
  Misbehaviour empties;
  empties.emptyRepliesFirst = 2;
  zuza_->Misbehave(empties);
  ASSERT_EQ(Get("MID"), 1u);
  EXPECT_STREQ(output_, simprinter::kDefaultMid);
  // Two empty tries and the one that brings the value, then the drain. The pauses follow the same
  // count: 100 ms after the request, then 300 ms before each further try.
  EXPECT_EQ(Reads(), (std::vector<uint32_t>{4095, 4095, 4095, 4096}));
  EXPECT_EQ(Pauses(), (std::vector<uint32_t>{100, 300, 300}));
}

TEST_F(ZuzaDirectExchangeTest, AFailedWriteRefreshesThePort) {
  printer_->SetWriteTiming(winsim::IoTiming::Never());
  EXPECT_EQ(Get("MID"), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_TIMEOUT);
  EXPECT_TRUE(Refreshed()) << "the outstanding write went with the refresh";
  // The reply is not waited for when the request could not be sent.
  EXPECT_TRUE(Reads().empty());
  EXPECT_EQ(length_, 0u);
}

TEST_F(ZuzaDirectExchangeTest, RefusesMissingArguments) {
  using Export = uint32_t(PU_CALL*)(PortHandle*, const char*, char*, uint32_t, uint32_t*);
  for (Export get : {&pulowGetZUZALong, &pulowGetZUZA}) {
    char output[8];
    uint32_t length = kUntouched;
    struct Case {
      PortHandle* handle;
      const char* command;
      char* output;
      uint32_t size;
      uint32_t* length;
    };
    const Case cases[] = {{nullptr, "MID", output, 8, &length},
                          {handle_, nullptr, output, 8, &length},
                          {handle_, "MID", nullptr, 8, &length},
                          {handle_, "MID", output, 0, &length},
                          {handle_, "MID", output, 8, nullptr}};
    for (const auto& c : cases) {
      SetLastError(0);
      EXPECT_EQ(get(c.handle, c.command, c.output, c.size, c.length), 0u);
      EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
      // The argument check comes before the length is zeroed, so it keeps its old value, unlike in
      // the failures above.
      EXPECT_EQ(length, kUntouched);
    }
  }
  SetLastError(0);
  uint32_t length = 0;
  EXPECT_EQ(puGetMID(handle_, output_, 0, &length), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(printer_->Writes().empty());
}

// A command too long for the buffer: refused in the handle and the thread.
TEST_F(ZuzaDirectExchangeTest, TooLongACommand) {
  // The command is refused while the frame is being prepared, so the printer receives no part of
  // it.
  const std::string tooLong(4086, 'M');
  EXPECT_EQ(Get(tooLong.c_str()), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(printer_->Writes().empty());
}

}  // namespace
