// The rough world's switchboard on the printer core: answer latency with
// seeded jitter, replies cut anywhere or run together, bytes after a
// document; and the coarse tick of the machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer/core/printer_core.h"
#include "printer/core/rough_world.h"
#include "printer_core/manual_host.h"
#include "support/sim_fixture.h"

namespace {

using simprinter::AnswerKind;
using simprinter::PrinterCore;
using simprinter::RoughWorld;
using tlmpu_test::ManualHost;
using tlmpu_test::ReadOnce;

// Every read until nothing is readable.
std::vector<std::string> ReadAll(PrinterCore& printer, size_t capacity = 4096) {
  std::vector<std::string> reads;
  while (printer.ReadReady())
    reads.push_back(ReadOnce(printer, capacity));
  return reads;
}

std::string Joined(const std::vector<std::string>& reads) {
  std::string all;
  for (const auto& read : reads)
    all += read;
  return all;
}

const std::string kDocument = "<?xml version=\"1.0\" ?><cmd>x</cmd>";

TEST(RoughWorld, OffByDefault) {
  ManualHost host;
  PrinterCore printer(host);
  EXPECT_FALSE(printer.Rough().Any());
  printer.QueueReplyText(kDocument);
  printer.QueueReplyText("ab");
  EXPECT_EQ(ReadAll(printer), (std::vector<std::string>{kDocument, "ab"}));
  EXPECT_EQ(printer.DrawLatency(AnswerKind::kDeviceId), 0u);
}

// Each kind of answer has its own latency; jitter is drawn from the seed,
// so the same seed gives the same delays, and answers keep their order.
TEST(RoughWorld, LatencyPerKindWithSeededJitter) {
  auto delays = [](uint64_t seed) {
    ManualHost host;
    PrinterCore printer(host);
    RoughWorld rough;
    rough.seed = seed;
    rough.Of(AnswerKind::kIvec) = {100, 50};
    rough.Of(AnswerKind::kZuza) = {20, 0};
    rough.Of(AnswerKind::kPliReport) = {7, 0};
    printer.SetRoughWorld(rough);
    for (int i = 0; i < 8; ++i)
      printer.QueueReplyText(kDocument);
    printer.QueueReplyText("zz");  // not a document: a ZUZA reply
    printer.QueueAnswer({'r'}, AnswerKind::kPliReport);
    return host.wakeUps;
  };
  const std::vector<uint64_t> first = delays(7);
  EXPECT_EQ(first, delays(7));
  EXPECT_NE(first, delays(8));
  ASSERT_EQ(first.size(), 10u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_GE(first[i], 1100u);
    EXPECT_LE(first[i], 1150u);
    if (i != 0) {
      EXPECT_GE(first[i], first[i - 1]) << "answers keep the order of their requests";
    }
  }
  EXPECT_EQ(first[8], first[7]) << "a ZUZA reply 20 ms late still comes after the documents";
  EXPECT_EQ(first[9], first[8]);

  ManualHost host;
  PrinterCore printer(host);
  RoughWorld rough;
  rough.Of(AnswerKind::kZuza) = {20, 0};
  printer.SetRoughWorld(rough);
  printer.QueueReplyText("zz");
  EXPECT_EQ(host.wakeUps, std::vector<uint64_t>{1020});
  rough.Of(AnswerKind::kDeviceId) = {30, 10};
  printer.SetRoughWorld(rough);
  const uint32_t late = printer.DrawLatency(AnswerKind::kDeviceId);
  EXPECT_GE(late, 30u);
  EXPECT_LE(late, 40u);
}

// Split, joined and trailed replies: whatever the cuts, the bytes arrive
// whole and in order; the switches at 100 % always apply.
TEST(RoughWorld, StreamBehaviour) {
  struct Case {
    const char* what;
    uint32_t split, join, trail, trailAlone;
  };
  const Case cases[] = {
      {"split", 100, 0, 0, 0},
      {"joined", 0, 100, 0, 0},
      {"trailed", 0, 0, 100, 0},
      {"trail alone", 0, 0, 100, 100},
      {"all at once", 100, 100, 100, 50},
  };
  for (const auto& c : cases) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(std::string(c.what) + " seed " + std::to_string(seed));
      ManualHost host;
      PrinterCore printer(host);
      RoughWorld rough;
      rough.seed = seed;
      rough.splitPercent = c.split;
      rough.joinPercent = c.join;
      rough.trailPercent = c.trail;
      rough.trailAlonePercent = c.trailAlone;
      printer.SetRoughWorld(rough);
      printer.QueueReplyText(kDocument);
      printer.QueueReplyText(kDocument);
      const std::vector<std::string> reads = ReadAll(printer);
      const std::string all = Joined(reads);
      ASSERT_EQ(all.find(kDocument), 0u);
      ASSERT_NE(all.find(kDocument, kDocument.size()), std::string::npos);
      for (char ch :
           all.substr(all.find("</cmd>") + 6, all.rfind("<?xml") - all.find("</cmd>") - 6))
        EXPECT_TRUE(ch == '\r' || ch == '\n' || ch == ' ') << "only line ends and blanks follow";
      if (c.split == 100 && c.join == 0) {
        EXPECT_GE(reads.size(), 4u) << "each document in at least two pieces";
      }
      if (c.join == 100 && c.split == 0 && c.trail == 0) {
        EXPECT_EQ(reads, std::vector<std::string>{kDocument + kDocument});
      }
      if (c.trail == 100 && c.trailAlone == 0 && c.join == 0) {
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_GT(reads[0].size(), kDocument.size());
      }
      if (c.trail == 100 && c.trailAlone == 100 && c.join == 0) {
        EXPECT_EQ(reads.size(), 4u) << "the trail is a read of its own";
      }
    }
  }
}

// A read that is smaller than the joined replies stops at its size; an
// empty reply is never joined.
TEST(RoughWorld, JoinedRepliesRespectTheReadSizeAndEmptyReplies) {
  ManualHost host;
  PrinterCore printer(host);
  RoughWorld rough;
  rough.joinPercent = 100;
  printer.SetRoughWorld(rough);
  printer.QueueReplyText("abc");
  printer.QueueReplyText("def");
  printer.QueueReply({});
  printer.QueueReplyText("gh");
  EXPECT_EQ(ReadAll(printer, 4), (std::vector<std::string>{"abcd", "ef", "", "gh"}));
}

class CoarseTickTest : public tlmpu_test::SimMachineTest {};

// GetTickCount moves in steps of 15.625 ms (15 or 16), the clock stays fine.
TEST_F(CoarseTickTest, TheTickMovesInSteps) {
  winsim::SetCoarseTick(true);
  std::vector<DWORD> ticks;
  for (int i = 0; i < 200; ++i)
    ticks.push_back(GetTickCount());
  std::vector<DWORD> steps;
  for (size_t i = 1; i < ticks.size(); ++i)
    if (ticks[i] != ticks[i - 1])
      steps.push_back(ticks[i] - ticks[i - 1]);
  ASSERT_GE(steps.size(), 10u);
  for (DWORD step : steps)
    EXPECT_TRUE(step == 15 || step == 16) << step;
  const uint64_t before = winsim::Now();
  Sleep(3);
  EXPECT_EQ(winsim::Now(), before + 3) << "the clock itself is fine";
  winsim::SetCoarseTick(false);
  const DWORD fine = GetTickCount();
  EXPECT_EQ(GetTickCount(), fine + 1);
}

}  // namespace
