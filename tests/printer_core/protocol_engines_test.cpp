// The printer core's ZUZA and IVEC engines on their own, behind a host the
// test drives by hand: what they accept, what they refuse, how they
// misbehave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "printer/core/ivec_documents.h"
#include "printer/core/ivec_engine.h"
#include "printer/core/zuza_engine.h"
#include "printer_core/manual_host.h"

namespace {

using simprinter::Bytes;
using simprinter::IvecEngine;
using simprinter::IvecRequest;
using simprinter::Misbehaviour;
using simprinter::PrinterCore;
using simprinter::ZuzaEngine;
using tlmpu_test::ManualHost;

// Builds one ZUZA frame. The count covers everything after its own two bytes, low byte first; the
// length covers its own two bytes, the command and the semicolon, high byte first. For "MID" the
// count is 8, the length 6 and the whole frame 13 bytes.
Bytes Frame(const std::string& command) {
  const size_t count = command.size() + 5;
  const size_t length = command.size() + 3;
  Bytes frame{0x1B,
              '[',
              'K',
              static_cast<uint8_t>(count & 0xFF),
              static_cast<uint8_t>(count >> 8),
              0x00,
              0x1E,
              static_cast<uint8_t>(length >> 8),
              static_cast<uint8_t>(length & 0xFF)};
  // Sized first, then filled: g++ 12 at -O2 misjudges an insert of the
  // command's range at the end of the nine header bytes as a copy out of
  // bounds (-Warray-bounds).
  const size_t header = frame.size();
  frame.resize(header + command.size() + 1);
  std::copy(command.begin(), command.end(), frame.begin() + static_cast<ptrdiff_t>(header));
  frame.back() = ';';
  return frame;
}

void Write(PrinterCore& printer, const std::string& bytes) {
  printer.TakeWrite(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
void Write(PrinterCore& printer, const Bytes& bytes) {
  printer.TakeWrite(bytes.data(), bytes.size());
}

// Every reply queued now, each as one string.
std::vector<std::string> Replies(PrinterCore& printer) {
  std::vector<std::string> replies;
  // The loop asks ReadReady rather than stopping at a read of 0 bytes, because an empty reply is a
  // reply too and must appear as "". Replies not yet due on the host's clock stay behind.
  while (printer.ReadReady()) {
    // The room exceeds the longest reply these tests ask for (5000 bytes); with less, one reply
    // would come out as several strings.
    std::string reply(70000, '\0');
    size_t got = printer.DeliverRead(reinterpret_cast<uint8_t*>(reply.data()), reply.size());
    replies.push_back(reply.substr(0, got));
  }
  return replies;
}

TEST(ZuzaEngine, ParsesFramesAndAnswersFromItsFields) {
  ManualHost host;
  PrinterCore printer(host);
  auto zuza = std::make_shared<ZuzaEngine>();
  printer.SetProtocol(zuza);
  zuza->SetField("PLI", "000,");

  // Two frames in one write get two replies. Each reply begins with its total length in two bytes,
  // high byte first and counting themselves: 2 + 7 for "ZST:00;" + 15 for "MID:VP100-0001;" is 24,
  // or 0x18. The unknown XYZ gets the lead text alone, 9 bytes. The strings are given explicit
  // sizes because they begin with a zero byte.
  Bytes two = Frame("MID");
  Bytes pli = Frame("PLI");
  two.insert(two.end(), pli.begin(), pli.end());
  Write(printer, two);
  Write(printer, Frame("XYZ"));
  EXPECT_EQ(Replies(printer),
            (std::vector<std::string>{std::string("\0\x18ZST:00;MID:VP100-0001;", 24),
                                      std::string("\0\x12ZST:00;PLI:000,;", 18),
                                      std::string("\0\x09ZST:00;", 9)}));
  EXPECT_EQ(zuza->Commands(), (std::vector<std::string>{"MID", "PLI", "XYZ"}));

  // Each bad frame breaks one rule: a count of 9 where 8 is right, a last byte other than the
  // semicolon, and a frame one byte shorter than its count says.
  Bytes badCount = Frame("MID");
  badCount[3] = 0x09;
  Bytes noSemicolon = Frame("MID");
  noSemicolon.back() = '.';
  Bytes cut = Frame("MID");
  cut.pop_back();
  for (const Bytes& bad : {badCount, noSemicolon, cut})
    Write(printer, bad);
  // Data that does not start a frame is no malformed frame, so the total stays at 3.
  Write(printer, std::string("plain data"));
  EXPECT_EQ(zuza->MalformedFrames(), 3u);
  EXPECT_TRUE(Replies(printer).empty());

  // A printer that keeps no records: the engine answers and logs nothing.
  printer.KeepRecords(false);
  Write(printer, Frame("MID"));
  EXPECT_EQ(Replies(printer).size(), 1u);
  // The three commands logged before are gone as well, not just the new one left out.
  EXPECT_TRUE(zuza->Commands().empty());
}

TEST(ZuzaEngine, MisbehavesForTheRequestsItWasToldOf) {
  ManualHost host;
  PrinterCore printer(host);
  auto zuza = std::make_shared<ZuzaEngine>();
  printer.SetProtocol(zuza);
  zuza->SetLeadText("");
  zuza->SetField("MID", "A");
  Misbehaviour silentTwice;
  silentTwice.silent = true;
  silentTwice.times = 2;
  Misbehaviour lying;
  lying.lengthExcess = 100;
  lying.emptyRepliesFirst = 1;
  lying.padTo = 12;
  // Misbehaviours are used up in the order they were added: the first two requests get no answer,
  // the third gets the lying one, and the fourth is answered properly.
  zuza->Misbehave(silentTwice);
  zuza->Misbehave(lying);
  for (int i = 0; i < 4; ++i)
    Write(printer, Frame("MID"));
  // Three replies come from four requests, the first being the empty one sent ahead of the lying
  // answer. That answer is 2 + 6 bytes padded with 4 blanks to 12, and its length claims 12 + 100
  // = 112, or 0x70: the excess is added after the padding. The last reply gives its true length,
  // 8.
  EXPECT_EQ(Replies(printer), (std::vector<std::string>{"", std::string("\0\x70MID:A;    ", 12),
                                                        std::string("\0\x08MID:A;", 8)}));

  Misbehaviour late;
  late.delayMs = 250;
  late.times = 0;
  zuza->Misbehave(late);
  Write(printer, Frame("MID"));
  // The wake-up is an absolute time, 1250 here, and the reply cannot be read until the clock gets
  // there.
  EXPECT_EQ(host.wakeUps.back(), host.now + 250);
  EXPECT_TRUE(Replies(printer).empty());
  host.now += 250;
  EXPECT_EQ(Replies(printer).size(), 1u);
}

// Each test gets a fresh printer with an IVEC engine attached. Requests are written as whole
// documents, and the engine's answers are read back from the printer's reply queue.
class IvecEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { printer_.SetProtocol(ivec_); }

  std::string Request(const std::string& operation, const std::string& fields,
                      bool makerNamespace = false) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><cmd xmlns:ivec=\"";
    text += simprinter::IvecCommonNamespace();
    // This piece first closes the quote of the ivec namespace and leaves its own open; the next
    // append closes whichever is open. The vtl prefix is declared only on request, so a caller
    // whose fields use it must pass true.
    if (makerNamespace)
      text += std::string("\" xmlns:vtl=\"") + simprinter::IvecMakerNamespace();
    text += "\"><ivec:contents><ivec:operation>" + operation +
            "</ivec:operation><ivec:param_set servicetype=\"print\">" + fields +
            "</ivec:param_set></ivec:contents></cmd>";
    return text;
  }
  std::string ModeShift(const std::string& jobId, const std::string& operation = "ModeShift") {
    return Request("VendorCmd",
                   "<ivec:jobID>" + jobId + "</ivec:jobID><vtl:ijoperation>" + operation +
                       "</vtl:ijoperation><vtl:ijmode>1</vtl:ijmode>",
                   true);
  }
  std::string EndJob(const std::string& jobId) {
    return Request("EndJob", "<ivec:jobID>" + jobId + "</ivec:jobID>");
  }
  // The response words of every reply queued now.
  std::vector<std::string> Words() {
    // Reading the words also empties the queue, so the next check sees only newer answers. The 15
    // is the length of the tag searched for, and the two characters after it are "OK" or "NG". A
    // reply without the tag gives "?" and so still counts.
    std::vector<std::string> words;
    for (const auto& reply : Replies(printer_)) {
      size_t at = reply.find("<ivec:response>");
      words.push_back(at == std::string::npos ? "?" : reply.substr(at + 15, 2));
    }
    return words;
  }

  // The host is declared before the printer because members are built in order of declaration and
  // the printer is built on the host.
  ManualHost host_;
  PrinterCore printer_{host_};
  std::shared_ptr<IvecEngine> ivec_ = std::make_shared<IvecEngine>();
};

TEST_F(IvecEngineTest, RefusesWhatItDoesNotUnderstand) {
  std::string wrongNamespace = Request("StartJob", "");
  // The first "common" lies in the namespace, as nothing before it in the request contains the
  // word. The replacement has the same length, so only the namespace differs from a good request.
  wrongNamespace.replace(wrongNamespace.find("common"), 6, "commun");
  Write(printer_, wrongNamespace);
  EXPECT_EQ(Words(), std::vector<std::string>{"NG"});
  EXPECT_FALSE(ivec_->InJob());

  // A zero byte after the document does not spoil the request.
  Write(printer_, Request("StartJob", "") + std::string(1, '\0'));
  EXPECT_EQ(Words(), std::vector<std::string>{"OK"});
  // Four requests follow, each wrong in one way: another job's id, an unknown operation, a vtl
  // prefix that is never declared, and an EndJob for another job. None of them may end or shift
  // the open job.
  Write(printer_, ModeShift("4002"));
  Write(printer_, ModeShift("4001", "Cleaning"));
  std::string noMaker = ModeShift("4001");
  // Removes the vtl declaration from its leading blank through its closing quote, which is what
  // the + 1 takes in. The tag stays well formed while the fields still use the prefix.
  noMaker.erase(noMaker.find(" xmlns:vtl"),
                noMaker.find("\"><ivec:contents") - noMaker.find(" xmlns:vtl") + 1);
  Write(printer_, noMaker);
  Write(printer_, EndJob("4002"));
  EXPECT_EQ(Words(), (std::vector<std::string>{"NG", "NG", "NG", "NG"}));
  EXPECT_TRUE(ivec_->InJob());
  EXPECT_FALSE(ivec_->ModeShifted());
  Write(printer_, Frame("MID"));
  EXPECT_TRUE(Replies(printer_).empty()) << "no status before the mode shift";
  // A document without an operation and plain text get no answer at all, not even "NG", and leave
  // no entry in the log.
  Write(printer_, std::string("<?xml version=\"1.0\" ?><cmd></cmd>"));
  Write(printer_, std::string("not a document"));
  EXPECT_TRUE(Replies(printer_).empty());
  // StartJob appears twice because the one refused for its namespace is logged too.
  EXPECT_EQ(ivec_->Log(),
            (std::vector<std::string>{"StartJob", "StartJob", "VendorCmd ModeShift 4002 (refused)",
                                      "VendorCmd Cleaning 4001 (refused)",
                                      "VendorCmd ModeShift 4001 (refused)", "EndJob 4002 (refused)",
                                      "ZUZA MID (ignored)"}));
}

// Inside a shifted job a ZUZA request is answered with a status response;
// a reset, soft or by vendor request, ends the job.
TEST_F(IvecEngineTest, StatusInsideAJobAndResets) {
  ivec_->SetField("MID", "VX");
  Write(printer_, Request("StartJob", ""));
  Write(printer_, ModeShift("4001"));
  // Drops the answers to StartJob and ModeShift, so that the status response is the only reply
  // left to count.
  Replies(printer_);
  Write(printer_, Frame("MID"));
  std::vector<std::string> replies = Replies(printer_);
  ASSERT_EQ(replies.size(), 1u);
  // The 14 counts the text alone, 7 for "ZST:00;" and 7 for "MID:VX;", without the two length
  // bytes that a bare ZUZA reply begins with.
  EXPECT_NE(replies[0].find("<tijn:NumberOfBytes>14</tijn:NumberOfBytes>"
                            "<tijn:ReadData>ZST:00;MID:VX;</tijn:ReadData>"),
            std::string::npos);

  printer_.TakeSoftReset();
  EXPECT_FALSE(ivec_->InJob());
  Write(printer_, Request("StartJob", ""));
  // Job ids go on counting across a reset: the first job was 4001, so this one is 4002.
  EXPECT_EQ(ivec_->JobId(), "4002");
  // A vendor request with another number leaves the job open; only the reset request below ends
  // it.
  printer_.TakeVendorSet({0x70, 0, 0});
  EXPECT_TRUE(ivec_->InJob());
  printer_.TakeVendorSet({simprinter::kVendorResetRequest, 0, 0});
  EXPECT_FALSE(ivec_->InJob());
}

TEST_F(IvecEngineTest, PaddingAndAnswersFirst) {
  Misbehaviour how;
  how.padTo = 5000;
  how.otherAnswersFirst = 2;
  how.emptyRepliesFirst = 1;
  ivec_->Misbehave(IvecRequest::kStartJob, how);
  Write(printer_, Request("StartJob", ""));
  std::vector<std::string> replies = Replies(printer_);
  // One empty reply, two answers to another operation and the awaited one make four, in that
  // order.
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0], "");
  EXPECT_NE(replies[1].find("GetStatusResponse"), std::string::npos);
  EXPECT_NE(replies[2].find("GetStatusResponse"), std::string::npos);
  EXPECT_EQ(replies[3].size(), 5000u);
  // The blanks go in before the closing tag, so the padded answer is still a whole document and is
  // exactly 5000 bytes long.
  EXPECT_EQ(replies[3].substr(replies[3].size() - 7), " </cmd>");
}

}  // namespace
