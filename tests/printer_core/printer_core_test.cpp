// The printer core on its own, behind a host the test drives by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "printer/core/bounded_records.h"
#include "printer/core/printer_core.h"
#include "printer/core/scripted_replies.h"
#include "printer_core/manual_host.h"

namespace {

using simprinter::Bytes;
using simprinter::PrinterCore;
using tlmpu_test::ManualHost;
using tlmpu_test::ReadOnce;

// Delays count from the host's clock, which starts at 1000, so 300 and 500 ask for wake-ups at
// 1300 and 1500. "now" has no delay: it asks for no wake-up and is the one reply that notifies the
// host at this point.
TEST(PrinterCore, DelayedRepliesJoinTheQueueWhenTheyFallDue) {
  ManualHost host;
  PrinterCore printer(host);
  printer.QueueReplyText("late", 300);
  printer.QueueReplyText("later", 500);
  printer.QueueReplyText("now");
  EXPECT_EQ(host.wakeUps, (std::vector<uint64_t>{1300, 1500}));
  EXPECT_EQ(host.readable, 1u);
  EXPECT_EQ(printer.NextReplyDue(), 1300u);
  EXPECT_EQ(printer.ScheduledReplies(), 2u);

  EXPECT_TRUE(printer.ReadReady());
  EXPECT_EQ(ReadOnce(printer), "now");
  EXPECT_FALSE(printer.ReadReady()) << "nothing is due before its time";
  host.now = 1300;
  EXPECT_TRUE(printer.ReadReady());
  // A reply queued once "late" fell due is read after it.
  host.now = 1600;
  // By 1600 "later" (due at 1500) has fallen due too, with no call to the printer in between. It
  // must still be read before "after", so a reply's place follows its due time, not the moment the
  // printer is next used.
  printer.QueueReplyText("after");
  EXPECT_EQ(ReadOnce(printer), "late");
  EXPECT_EQ(ReadOnce(printer), "later");
  EXPECT_EQ(ReadOnce(printer), "after");
  // With nothing left scheduled the answer is UINT64_MAX, later than any due time.
  EXPECT_EQ(printer.NextReplyDue(), UINT64_MAX);
  EXPECT_EQ(host.depth, 0) << "every lock taken is given back";
}

// Chunks of 4 cut "abcdefghij" into "abcd", "efgh" and "ij". A read with room for 3 takes "abc"
// and leaves "d", and the next read ends there although it has room for more.
TEST(PrinterCore, ChunksAndEmptyRepliesAreSeparateReads) {
  ManualHost host;
  PrinterCore printer(host);
  printer.SetReplyChunkSize(4);
  printer.QueueReplyText("abcdefghij");
  printer.QueueReply({});
  printer.QueueReplyText("xy");
  EXPECT_EQ(printer.QueuedReplyBytes(), 12u);
  EXPECT_EQ(ReadOnce(printer, 3), "abc");
  EXPECT_EQ(ReadOnce(printer), "d") << "never bytes of two chunks";
  EXPECT_EQ(ReadOnce(printer), "efgh");
  EXPECT_EQ(ReadOnce(printer), "ij") << "never bytes of two replies";
  EXPECT_TRUE(printer.ReadReady()) << "an empty reply is a read of 0 bytes";
  EXPECT_EQ(ReadOnce(printer), "");
  EXPECT_EQ(ReadOnce(printer), "xy");
  EXPECT_FALSE(printer.ReadReady());
  printer.QueueReplyText("gone", 10);
  printer.QueueReplyText("gone too");
  printer.ClearReplies();
  // The clock moves exactly to the due time of "gone", so a scheduled reply that survived the
  // clearing would be readable here.
  host.now += 10;
  EXPECT_FALSE(printer.ReadReady()) << "clearing forgets scheduled replies too";
}

// What reached the printer is kept within bounds, the newest of it, and not
// at all when the printer keeps no records; its engine answers all the same.
TEST(PrinterCore, RecordsAreBoundedAndMayBeOff) {
  ManualHost host;
  PrinterCore printer(host);
  auto script = std::make_shared<simprinter::ScriptedReplies>();
  script->Add({"ping", {'p', 'o', 'n', 'g'}, false, 0, 0});
  printer.SetProtocol(script);
  auto write = [&](const std::string& text) {
    printer.TakeWrite(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  // The loop includes the limit itself, so it makes one write more than may be kept. No digit
  // contains "ping", so the script queues no reply yet.
  for (size_t i = 0; i <= simprinter::kMaxRecordedWrites; ++i)
    write(std::to_string(i % 10));
  write("last");
  EXPECT_LE(printer.Writes().size(), simprinter::kMaxRecordedWrites);
  // Old writes may go many at a time, but at least half the limit has to remain.
  EXPECT_GE(printer.Writes().size(), simprinter::kMaxRecordedWrites / 2);
  EXPECT_EQ(printer.Writes().back(), Bytes({'l', 'a', 's', 't'}));
  const std::string received = printer.ReceivedText();
  // The last digit the loop writes is kMaxRecordedWrites % 10, so the 6 expected here depends on a
  // limit ending in 6.
  EXPECT_EQ(received.substr(received.size() - 5), "6last") << "the newest bytes, in order";

  EXPECT_TRUE(printer.KeepsRecords());
  printer.KeepRecords(false);
  EXPECT_TRUE(printer.Writes().empty()) << "what was kept goes";
  write("a ping");
  printer.TakeVendorSet({0x71, 0, 0});
  EXPECT_TRUE(printer.Writes().empty());
  EXPECT_TRUE(printer.Received().empty());
  EXPECT_TRUE(printer.VendorSets().empty());
  EXPECT_EQ(ReadOnce(printer), "pong");
}

// The engine runs under the printer's lock and answers through the core.
TEST(PrinterCore, EngineAnswersUnderTheLock) {
  ManualHost host;
  PrinterCore printer(host);
  auto script = std::make_shared<simprinter::ScriptedReplies>();
  script->Add({"ping", {'p', 'o', 'n', 'g'}, false, 0, 0});
  printer.SetProtocol(script);
  const std::string write = "a ping";
  printer.TakeWrite(reinterpret_cast<const uint8_t*>(write.data()), write.size());
  // The flag starts true and a single notification without the lock turns it false for good. It
  // would also stay true with no notification at all; the "pong" read next shows that a reply was
  // queued.
  EXPECT_TRUE(host.heldWhenNotified);
  EXPECT_EQ(ReadOnce(printer), "pong");
  EXPECT_EQ(printer.ReceivedText(), "a ping");
  EXPECT_EQ(printer.Writes().size(), 1u);

  printer.TakeSoftReset();
  printer.TakeVendorSet({0x71, 0, 0});
  EXPECT_EQ(printer.SoftResets(), 1u);
  EXPECT_EQ(printer.VendorSets(), std::vector<Bytes>{Bytes({0x71, 0, 0})});
  // A vendor reply is found by both numbers: 0x0103 has none although 0x21 matches.
  printer.SetVendorReply(0x21, 0x0102, {9});
  EXPECT_EQ(printer.VendorReply(0x21, 0x0102), Bytes{9});
  EXPECT_FALSE(printer.VendorReply(0x21, 0x0103).has_value());
  printer.ClearRecords();
  EXPECT_TRUE(printer.Writes().empty());
  EXPECT_EQ(printer.SoftResets(), 0u);

  // Detached, the engine no longer takes the printer's lock.
  uint64_t locks = host.locks;
  // Detaching takes the lock once and Fired must add nothing, hence exactly one more. The test's
  // own shared pointer keeps the script alive after the printer lets go of it.
  printer.SetProtocol(nullptr);
  script->Fired(0);
  EXPECT_EQ(host.locks, locks + 1);
  EXPECT_EQ(host.depth, 0);
}

}  // namespace
