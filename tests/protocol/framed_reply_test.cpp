// The framed reply read and the long reply loop on their own. Network-form
// ports, where the exchange uses them, are served by the network library;
// here the reads go to a USB printer, whose replies can come in pieces,
// empty, late or not at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "printer/core/zuza_frames.h"
#include "protocol/framed_reply.h"
#include "protocol/usb_exchange_fixture.h"
#include "protocol/zuza_replies.h"

namespace {

using namespace tlmpu_test;
using simprinter::Bytes;
using simprinter::ZuzaReply;

// Checks how a length-prefixed reply is put together from single USB reads, and when the attempt
// is given up. A test queues replies on the virtual printer, runs the read, then compares the
// result, the handle's lastError and the reads and pauses found in the call log. ReadReplyLongTest
// uses the same setup one level up, where whole replies are fetched until one holds the wanted
// field.
class FramedReplyTest : public UsbExchangeTest {
 protected:
  void SetUp() override {
    UsbExchangeTest::SetUp();
    Open(kZuzaPrinterId);
  }
  void TearDown() override {
    // Some tests end with replies still unread, such as the one queued behind nine empty reads, so
    // they are dropped before the base closes the port.
    printer_->ClearReplies();
    UsbExchangeTest::TearDown();
  }

  uint32_t ReadFramed(uint32_t capacity = 16384) {
    buffer_.assign(capacity, 0);
    count_ = 0x5A5A5A5A;
    return tlmpu::ReadFramedReply(handle_, buffer_.data(), capacity, &count_, 0);
  }
  std::string Received() const { return std::string(buffer_.begin(), buffer_.begin() + count_); }

  std::vector<uint8_t> buffer_;
  uint32_t count_ = 0;
};

TEST_F(FramedReplyTest, ReadsAReplyInPieces) {
  std::string text(2498, 'x');
  // The prefix counts its own two bytes: 2 + 2498 = 2500, which arrives as 1000, 1000 and 500 in
  // three reads.
  const Bytes reply = ZuzaReply(text);
  printer_->SetReplyChunkSize(1000);
  printer_->QueueReply(reply);
  ASSERT_EQ(ReadFramed(), 1u);
  EXPECT_EQ(count_, 2500u);
  EXPECT_EQ(Received(), std::string(reply.begin(), reply.end()));
  EXPECT_EQ(Reads(), Repeated(4096, 3));
  EXPECT_TRUE(Pauses().empty());
}

TEST_F(FramedReplyTest, EndsWhereItsLengthSays) {
  struct Case {
    const char* what;
    std::string reply;
    uint32_t capacity;
    uint32_t result;
  };
  // The literals are split so that \x03 does not swallow the hex letters after it. 0x41 is 65, one
  // more than the capacity of 64; 0x0A is 10 and would fit into 16, but the 20 bytes that came do
  // not.
  const Case cases[] = {
      {"length 0: complete with the first chunk", std::string("\0\0abc", 5), 64, 1},
      {"length below the bytes of the first chunk",
       std::string("\0\x03"
                   "abcdef",
                   8),
       64, 1},
      {"first chunk of two bytes", std::string("\0\x02", 2), 64, 0},
      {"length beyond the capacity",
       std::string("\0\x41"
                   "abc",
                   5),
       64, 0},
      {"bytes beyond the capacity",
       std::string("\0\x0A"
                   "abcdefghijklmnopqr",
                   20),
       16, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    printer_->QueueReplyText(c.reply);
    handle_->lastError = 0;
    EXPECT_EQ(ReadFramed(c.capacity), c.result);
    // A success counts the bytes received, not the announced length: a prefix of 3 on a chunk of 8
    // gives 8.
    EXPECT_EQ(count_, c.result ? c.reply.size() : 0u);
    EXPECT_EQ(handle_->lastError, c.result ? 0u : PU_ERR_FAILED);
    printer_->ClearReplies();
  }
}

// Every read is given the time-out the caller passed; the long reply loop
// passes 0, the transport's default wait.
TEST_F(FramedReplyTest, ReadsWithTheTimeOutPassed) {
  PendEveryTransfer();
  printer_->QueueReply(ZuzaReply("MID:A;"));
  buffer_.assign(64, 0);
  ASSERT_EQ(tlmpu::ReadFramedReply(handle_, buffer_.data(), 64, &count_, 1234), 1u);
  EXPECT_EQ(Steps(), std::vector<std::string>{"read 4096 1234"});

  Restart();
  printer_->QueueReply(ZuzaReply("MID:A;"));
  char output[8];
  uint32_t length = 0;
  ASSERT_EQ(tlmpu::ReadReplyLong(handle_, "MID", output, sizeof output, &length), 1u);
  EXPECT_EQ(Steps(), std::vector<std::string>{"read 4096 4000"});
}

// A length beyond the capacity is known from the first chunk: nothing more
// is read or waited for.
TEST_F(FramedReplyTest, ALengthBeyondTheCapacityEndsAtOnce) {
  printer_->QueueReplyText(
      std::string("\0\x41"
                  "abc",
                  5));
  printer_->QueueReplyText(std::string(60, 'd'));
  EXPECT_EQ(ReadFramed(64), 0u);
  EXPECT_EQ(handle_->lastError, PU_ERR_FAILED);
  EXPECT_EQ(Reads(), std::vector<uint32_t>{4096});
  EXPECT_TRUE(Pauses().empty());
}

// Data starts the count of empty reads again: eight empty reads before the
// first piece and eight more before the second still end in the reply.
TEST_F(FramedReplyTest, DataStartsTheCountOfEmptyReadsAgain) {
  for (int i = 0; i < 8; ++i)
    printer_->QueueReply({});
  printer_->QueueReplyText(
      std::string("\0\x0A"
                  "abcd",
                  6));
  for (int i = 0; i < 8; ++i)
    printer_->QueueReply({});
  printer_->QueueReplyText("efgh");
  ASSERT_EQ(ReadFramed(), 1u);
  EXPECT_EQ(Received(), std::string("\0\x0A"
                                    "abcdefgh",
                                    10));
  EXPECT_EQ(Pauses(), Repeated(100, 16));
}

// Empty reads are waited out 100 ms apart; the ninth in a row ends the read.
TEST_F(FramedReplyTest, EmptyReads) {
  for (int i = 0; i < 8; ++i)
    printer_->QueueReply({});
  printer_->QueueReply(ZuzaReply("MID:A;"));
  ASSERT_EQ(ReadFramed(), 1u);
  EXPECT_EQ(Received(), std::string("\0\x08MID:A;", 8));
  EXPECT_EQ(Pauses(), Repeated(100, 8));

  Restart();
  for (int i = 0; i < 9; ++i)
    printer_->QueueReply({});
  printer_->QueueReply(ZuzaReply("MID:A;"));
  EXPECT_EQ(ReadFramed(), 0u);
  EXPECT_EQ(handle_->lastError, PU_ERR_FAILED);
  // No pause follows the ninth empty read, and the reply queued behind it is not fetched.
  EXPECT_EQ(Reads(), Repeated(4096, 9));
  EXPECT_EQ(Pauses(), Repeated(100, 8));
}

// Pieces arriving 3000 ms apart: no read begins once 20000 ms have passed.
TEST_F(FramedReplyTest, TwentySecondsAtMost) {
  // 0x03E8 announces 1000 bytes, but the pieces together hold 12 + 19 * 10 = 202, so the length is
  // never reached and the time limit has to end the read.
  printer_->QueueReplyText(std::string("\x03\xE8", 2) + "0123456789");
  for (uint32_t i = 1; i < 20; ++i)
    printer_->QueueReplyText("0123456789", 3000 * i);
  uint64_t start = winsim::Now();
  EXPECT_EQ(ReadFramed(), 0u);
  const uint64_t elapsed = winsim::Now() - start;
  EXPECT_EQ(handle_->lastError, PU_ERR_FAILED);
  EXPECT_GT(elapsed, 20000u);
  EXPECT_LT(elapsed, 20000u + 4000u) << "the read that began in time ran to its end";
  EXPECT_LT(Reads().size(), 20u);
}

TEST_F(FramedReplyTest, FailuresBecomeTheFramedReadsCode) {
  // Nothing comes: the USB read times out with its own code, replaced here.
  EXPECT_EQ(ReadFramed(), 0u);
  EXPECT_EQ(handle_->lastError, PU_ERR_FAILED);
  EXPECT_EQ(Reads(), std::vector<uint32_t>{4096});

  printer_->QueueReply(ZuzaReply("MID:A;"));
  winsim::FailNthAllocation(1);
  EXPECT_EQ(ReadFramed(), 0u) << "no chunk buffer";
  winsim::FailNthAllocation(0);
  EXPECT_EQ(handle_->lastError, PU_ERR_FAILED);
  // The call log was not cleared after the first part, so the one read listed is the one that
  // timed out there.
  EXPECT_EQ(Reads(), std::vector<uint32_t>{4096}) << "nothing more was read";
}

class ReadReplyLongTest : public FramedReplyTest {
 protected:
  uint32_t ReadLong(uint32_t outputSize = sizeof output_) {
    std::memset(output_, '#', sizeof output_);
    length_ = 0x5A5A5A5A;
    return tlmpu::ReadReplyLong(handle_, "MID", output_, outputSize, &length_);
  }
  char output_[32];
  uint32_t length_ = 0;
};

TEST_F(ReadReplyLongTest, FindsTheFieldInAPiecewiseReply) {
  printer_->SetReplyChunkSize(5);
  // With its prefix the reply is 28 bytes; cut into fives, the field runs over several pieces and
  // is found only once they are joined.
  printer_->QueueReply(ZuzaReply("ZST:00;MID:VX-2201;DBS:NO;"));
  ASSERT_EQ(ReadLong(), 1u);
  EXPECT_STREQ(output_, "VX-2201");
  EXPECT_EQ(length_, 7u);
  EXPECT_TRUE(Pauses().empty());
}

TEST_F(ReadReplyLongTest, TriesAndFailures) {
  struct Case {
    const char* what;
    std::vector<std::string> replies;
    uint32_t outputSize;
    uint32_t code;
    uint32_t outLength;
    std::vector<uint32_t> pauses;
  };
  const std::vector<std::string> eightWithout(8, "ZST:00;");
  // A reply without the field is worth another try 500 ms later, so 8 tries take 7 pauses. An
  // empty value, a value that does not fit and a failed read end the loop at once. VX-2201 needs 8
  // bytes with its terminator, so an output of 7 is refused while the length still reports 7.
  const Case cases[] = {
      {"no field in 8 replies", eightWithout, 32, PU_ERR_FAILED, 0, Repeated(500, 7)},
      {"empty value", {"MID:;ZST:00;"}, 32, PU_ERR_BUFFER_TOO_SMALL, 0, {}},
      {"value too long", {"MID:VX-2201;"}, 7, PU_ERR_BUFFER_TOO_SMALL, 7, {}},
      {"found on the third try", {"ZST:00;", "ZST:00;", "MID:Q;"}, 32, 0, 1, {500, 500}},
      {"nothing comes", {}, 32, PU_ERR_FAILED, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& text : c.replies)
      printer_->QueueReply(ZuzaReply(text));
    Restart();
    EXPECT_EQ(ReadLong(c.outputSize), c.code == 0 ? 1u : 0u);
    if (c.code != 0) {
      EXPECT_EQ(handle_->lastError, c.code);
    }
    EXPECT_EQ(length_, c.outLength);
    EXPECT_EQ(Pauses(), c.pauses);
    printer_->ClearReplies();
  }
}

TEST_F(ReadReplyLongTest, WorkBufferRefused) {
  printer_->QueueReply(ZuzaReply("MID:VX-2201;"));
  // The first allocation is the work buffer, which is requested before any read is issued.
  winsim::FailNthAllocation(1);
  EXPECT_EQ(ReadLong(), 0u);
  winsim::FailNthAllocation(0);
  EXPECT_EQ(handle_->lastError, PU_ERR_FAILED);
  EXPECT_EQ(length_, 0u);
  EXPECT_TRUE(Reads().empty());
}

}  // namespace
