// The simulated USB printer class driver, driven through the Win32 calls the
// library makes: device files, overlapped requests on the virtual clock,
// cancellation, sharing, unplugging and the virtual printer's answers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "printer/usb_printer.h"
#include "support/sim_fixture.h"

namespace {

using simprinter::Bytes;
using simprinter::UsbPrinter;
using tlmpu_test::CallLogTest;
using winsim::IoTiming;

// Read and write together, since the same file sends data and reads replies. Tests about sharing
// or access pass their own value.
constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
// With the overlapped flag each request needs a record and may finish after its call. One test
// leaves the flag out to get calls that block.
constexpr DWORD kFlags = FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL;
constexpr DWORD kShareBoth = winsim::kFileShareRead | winsim::kFileShareWrite;
constexpr ULONG_PTR kStatusPending = 0x103;  // STATUS_PENDING, what a record reads while pending

// Share mode 0 by default makes the file exclusive, so a test that opens the device twice has to
// pass kShareBoth to both opens. Failure gives INVALID_HANDLE_VALUE, not null.
HANDLE OpenDevice(const std::string& path, DWORD share = 0, DWORD access = kAccess,
                  DWORD flags = kFlags) {
  return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

// An overlapped record carrying its own manual-reset event.
struct Io {
  // Manual reset, so that looking at the event with a zero wait does not use up the signal and
  // Signalled can be asked repeatedly.
  Io() : event(CreateEventA(nullptr, TRUE, FALSE, nullptr)) { record.hEvent = event; }
  ~Io() { CloseHandle(event); }
  // A copy would close the event twice, and a pending request refers to the record by its address.
  Io(const Io&) = delete;
  Io& operator=(const Io&) = delete;
  bool Signalled() const { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

  HANDLE event;
  // Zeroed at the start, so that no leftover offset or status goes into the request.
  OVERLAPPED record{};
};

// The outcome GetOverlappedResult reports without waiting: the count, or
// the error as a negative number.
long long Result(HANDLE file, Io& io) {
  DWORD count = 0;
  // FALSE means do not wait, so a request that is still pending gives -ERROR_IO_INCOMPLETE and the
  // virtual clock stays where it is.
  if (GetOverlappedResult(file, &io.record, &count, FALSE))
    return count;
  // Widened before the sign changes: DWORD is unsigned, and negating 996 in it would give
  // 4294966300.
  return -static_cast<long long>(GetLastError());
}

// A call's immediate outcome, as the count or the negative error.
long long Outcome(BOOL ok, DWORD count) {
  // The count matters only on success. The last error is read here, so no other Win32 call may
  // come between the tested call and this one.
  return ok ? static_cast<long long>(count) : -static_cast<long long>(GetLastError());
}

BOOL Control(HANDLE file, DWORD code, Bytes input, uint8_t* output, DWORD outputBytes, DWORD* count,
             Io& io) {
  // An empty input is passed as a null pointer, because what data() returns for an empty vector is
  // not fixed.
  return DeviceIoControl(file, code, input.empty() ? nullptr : input.data(),
                         static_cast<DWORD>(input.size()), output, outputBytes, count, &io.record);
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// For trace labels only. The longest text is "0x" with eight digits and a terminator, 11 of the 16
// characters.
std::string Hex(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(code));
  return text;
}

// Gives each test one attached printer with index 1. The tests open its device path, issue
// requests as the library would, and compare what the caller sees with what the printer recorded.
class UsbDriverTest : public CallLogTest {
 protected:
  void SetUp() override {
    CallLogTest::SetUp();
    printer_ = &simprinter::AttachUsbPrinter(1);
  }
  // Borrowed from the simulator and never deleted here. A test that resets the machine has to
  // attach a printer again and use the new reference instead.
  UsbPrinter* printer_ = nullptr;
};

// Every request kind, completing inside its call or later on the clock.
TEST_F(UsbDriverTest, EachRequestCompletesAtOnceOrOnTheClock) {
  struct Case {
    const char* what;
    std::function<void(UsbPrinter&)> arrange;
    std::function<BOOL(HANDLE, uint8_t*, DWORD*, Io&)> call;
    Bytes output;  // what the request returns; its size is the count unless `count` says more
    // Kept apart from the output because a write returns no bytes but still counts those it sent,
    // 11 in the case below.
    DWORD count;
    // Looks at the printer's side of the request. It has to be false while the request is pending
    // and true once it has completed.
    std::function<bool(const UsbPrinter&)> tookEffect;
  };
  // Contains a zero byte, so a transfer that treated the data as text would stop after four bytes.
  const Bytes written = {0x1B, '[', 'K', 0x08, 0x00, ' ', 'h', 'e', 'l', 'l', 'o'};
  const Case cases[] = {
      {"write",
       [](UsbPrinter&) {},
       [&](HANDLE f, uint8_t*, DWORD* n, Io& io) {
         return WriteFile(f, written.data(), static_cast<DWORD>(written.size()), n, &io.record);
       },
       {},
       static_cast<DWORD>(written.size()),
       [&](const UsbPrinter& p) { return p.Received() == written && p.Writes().size() == 1; }},
      {"read", [](UsbPrinter& p) { p.QueueReplyText("reply"); },
       [](HANDLE f, uint8_t* out, DWORD* n, Io& io) { return ReadFile(f, out, 64, n, &io.record); },
       Text("reply"), 5, [](const UsbPrinter& p) { return p.QueuedReplies() == 0; }},
      {"device ID", [](UsbPrinter& p) { p.SetDeviceId("MFG:Talvo;MDL:X1;"); },
       [](HANDLE f, uint8_t* out, DWORD* n, Io& io) {
         return Control(f, winsim::kUsbIoctlDeviceId, {}, out, 1023, n, io);
       },
       Text("MFG:Talvo;MDL:X1;"), 17,
       [](const UsbPrinter& p) { return p.ControlRequests(winsim::kUsbIoctlDeviceId) == 1; }},
      {"status",
       [](UsbPrinter& p) {
         p.SetStatus({0x08, 0x40});
       },
       [](HANDLE f, uint8_t* out, DWORD* n, Io& io) {
         return Control(f, winsim::kUsbIoctlStatus, {}, out, 4, n, io);
       },
       {0x08, 0x40},
       2,
       [](const UsbPrinter& p) { return p.ControlRequests(winsim::kUsbIoctlStatus) == 1; }},
      {"vendor set",
       [](UsbPrinter&) {},
       [](HANDLE f, uint8_t*, DWORD* n, Io& io) {
         return Control(f, winsim::kUsbIoctlVendorSet, {0x71, 0x00, 0x00, 0xAA}, nullptr, 0, n, io);
       },
       {},
       0,
       [](const UsbPrinter& p) {
         return p.VendorSets() == std::vector<Bytes>{{0x71, 0x00, 0x00, 0xAA}};
       }},
      {"vendor get",
       [](UsbPrinter& p) {
         // The reply is stored under a command byte and a 16-bit value. The request spells the
         // value high byte first: 0x20, 0x01, 0x02 asks for command 0x20 and value 0x0102.
         p.SetVendorReply(0x20, 0x0102, {1, 2, 3});
       },
       [](HANDLE f, uint8_t* out, DWORD* n, Io& io) {
         return Control(f, winsim::kUsbIoctlVendorGet, {0x20, 0x01, 0x02}, out, 8, n, io);
       },
       {1, 2, 3},
       3,
       [](const UsbPrinter& p) { return p.ControlRequests(winsim::kUsbIoctlVendorGet) == 1; }},
      {"soft reset",
       [](UsbPrinter&) {},
       [](HANDLE f, uint8_t*, DWORD* n, Io& io) {
         return Control(f, winsim::kUsbIoctlSoftReset, {}, nullptr, 0, n, io);
       },
       {},
       0,
       [](const UsbPrinter& p) { return p.SoftResets() == 1; }},
  };
  // After(0) is not the same as AtOnce: the call still returns ERROR_IO_PENDING, but the request
  // is already due when somebody waits. Seven request kinds with three timings make 21 rounds.
  const IoTiming timings[] = {IoTiming::AtOnce(), IoTiming::After(25), IoTiming::After(0)};
  for (const Case& c : cases) {
    for (const IoTiming& timing : timings) {
      SCOPED_TRACE(std::string(c.what) + ", delay " + std::to_string(timing.delayMs) +
                   (timing.kind == IoTiming::Kind::kAtOnce ? " (at once)" : " (pending)"));
      // Each round starts from an empty machine, since the checks count exactly one write or one
      // control request. The fixture's printer goes with the reset, hence the local reference.
      winsim::ResetMachine();
      UsbPrinter& printer = simprinter::AttachUsbPrinter(1);
      c.arrange(printer);
      printer.SetWriteTiming(timing);
      printer.SetReadTiming(timing);
      printer.SetControlTiming(timing);
      HANDLE file = OpenDevice(printer.DevicePath());
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      uint8_t out[1024] = {};
      // An unlikely starting value, so that the zero expected of a pending call must have been
      // written by it.
      DWORD count = 12345;
      uint64_t start = winsim::Now();
      {
        // The block ends the record's life before the handle count at the bottom of the round,
        // which would otherwise include its event.
        Io io;
        SetEvent(io.event);  // left over from an earlier request: starting one resets it
        // A statement of its own, so that count is read after the call. As two arguments of
        // Outcome, the call and the count would be evaluated in no fixed order.
        BOOL ok = c.call(file, out, &count, io);
        if (timing.kind == IoTiming::Kind::kAtOnce) {
          EXPECT_EQ(Outcome(ok, count), static_cast<long long>(c.count));
          EXPECT_TRUE(io.Signalled());
        } else {
          EXPECT_EQ(Outcome(ok, count), -ERROR_IO_PENDING);
          EXPECT_EQ(count, 0u);
          EXPECT_EQ(Result(file, io), -ERROR_IO_INCOMPLETE);
          EXPECT_FALSE(c.tookEffect(printer)) << "effect before completion";
          // Left out for a zero delay, where even a wait of 0 ms completes the request.
          if (timing.delayMs != 0) {
            EXPECT_EQ(WaitForSingleObject(io.event, 0), WAIT_TIMEOUT);
          }
          EXPECT_EQ(WaitForSingleObject(io.event, 1000), WAIT_OBJECT_0);
          // The wait moves the clock only as far as the completion, 25 or 0 ms, and not through
          // the full 1000 ms it was allowed.
          EXPECT_EQ(winsim::Now() - start, timing.delayMs);
        }
        EXPECT_EQ(Result(file, io), static_cast<long long>(c.count));
        EXPECT_TRUE(c.tookEffect(printer));
        EXPECT_EQ(Bytes(out, out + c.output.size()), c.output);
        // The buffer started as zeros, so the byte after the expected output shows whether the
        // driver wrote too much.
        EXPECT_EQ(out[c.output.size()], 0) << "wrote past the reply";
      }
      EXPECT_TRUE(CloseHandle(file));
      EXPECT_EQ(winsim::OpenKernelHandles(), 0u);
    }
  }
}

TEST_F(UsbDriverTest, WriteOutlastsItsWaitAndCompletesLater) {
  printer_->SetWriteTiming(IoTiming::After(2500));
  HANDLE file = OpenDevice(printer_->DevicePath());
  Io io;
  char staging[8] = "first";
  DWORD count = 0;
  uint64_t start = winsim::Now();
  EXPECT_EQ(Outcome(WriteFile(file, staging, 5, &count, &io.record), count), -ERROR_IO_PENDING);
  // Uses up 2000 of the 2500 ms. A wait that times out leaves the request running.
  EXPECT_EQ(WaitForSingleObject(io.event, 2000), WAIT_TIMEOUT);
  EXPECT_EQ(winsim::Now() - start, 2000u);
  EXPECT_EQ(Result(file, io), -ERROR_IO_INCOMPLETE);
  EXPECT_TRUE(printer_->Writes().empty());
  // The bytes are taken when the write completes, from the caller's buffer.
  staging[0] = 'F';
  // Allowed 2000 ms again but returns after the remaining 500, which makes the 2500 checked below.
  EXPECT_EQ(WaitForSingleObject(io.event, 2000), WAIT_OBJECT_0);
  EXPECT_EQ(winsim::Now() - start, 2500u);
  EXPECT_EQ(Result(file, io), 5);
  EXPECT_EQ(printer_->ReceivedText(), "First");
  CloseHandle(file);
}

TEST_F(UsbDriverTest, WriteNeverTakenEndsOnlyByCancel) {
  printer_->SetWriteTiming(IoTiming::Never());
  HANDLE file = OpenDevice(printer_->DevicePath());
  Io io;
  DWORD count = 0;
  EXPECT_EQ(Outcome(WriteFile(file, "data", 4, &count, &io.record), count), -ERROR_IO_PENDING);
  // Fifteen seconds of virtual time, after which the request is still pending, as this timing has
  // no completion to reach.
  EXPECT_EQ(WaitForSingleObject(io.event, 15000), WAIT_TIMEOUT);
  uint64_t before = winsim::Now();
  EXPECT_TRUE(CancelIo(file));
  EXPECT_TRUE(io.Signalled()) << "a cancelled request completes at once";
  // Cancelling takes no virtual time, so the event is signalled without another wait to move the
  // clock.
  EXPECT_EQ(winsim::Now(), before);
  EXPECT_EQ(Result(file, io), -ERROR_OPERATION_ABORTED);
  EXPECT_TRUE(printer_->Received().empty());
  CloseHandle(file);
}

TEST_F(UsbDriverTest, ReadWaitsForDataOrTimesOut) {
  HANDLE file = OpenDevice(printer_->DevicePath());
  uint8_t buffer[16] = {};
  DWORD count = 0;
  {
    Io io;
    // Nothing is queued yet, so the read is left pending instead of returning zero bytes.
    EXPECT_EQ(Outcome(ReadFile(file, buffer, 16, &count, &io.record), count), -ERROR_IO_PENDING);
    EXPECT_EQ(WaitForSingleObject(io.event, 4000), WAIT_TIMEOUT);
    EXPECT_EQ(Result(file, io), -ERROR_IO_INCOMPLETE);
    uint64_t before = winsim::Now();
    printer_->QueueReplyText("late");
    EXPECT_TRUE(io.Signalled()) << "data completes a waiting read at once";
    EXPECT_EQ(winsim::Now(), before);
    EXPECT_EQ(Result(file, io), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "late");
  }
  {
    Io io;
    EXPECT_EQ(Outcome(ReadFile(file, buffer, 16, &count, &io.record), count), -ERROR_IO_PENDING);
    uint64_t start = winsim::Now();
    // The second argument delays the reply by 300 ms, so this read is completed by the clock
    // during the wait and not by the queueing.
    printer_->QueueReplyText("delayed", 300);
    EXPECT_EQ(WaitForSingleObject(io.event, 4000), WAIT_OBJECT_0);
    EXPECT_EQ(winsim::Now() - start, 300u);
    EXPECT_EQ(Result(file, io), 7);
  }
  {
    // A printer that never answers reads keeps its replies for later.
    printer_->SetReadTiming(IoTiming::Never());
    printer_->QueueReplyText("kept");
    Io io;
    EXPECT_EQ(Outcome(ReadFile(file, buffer, 16, &count, &io.record), count), -ERROR_IO_PENDING);
    EXPECT_EQ(WaitForSingleObject(io.event, 4000), WAIT_TIMEOUT);
    // The request has to end before this block does, because its record and event are destroyed
    // there.
    EXPECT_TRUE(CancelIo(file));
    EXPECT_EQ(Result(file, io), -ERROR_OPERATION_ABORTED);
    // The cancelled read took nothing from the queue, so the four bytes are still there for a
    // later read.
    EXPECT_EQ(printer_->QueuedReplyBytes(), 4u);
  }
  CloseHandle(file);
  ExpectNothingLeftBehind();
}

TEST_F(UsbDriverTest, ReadsOfOneFileCompleteInIssueOrder) {
  HANDLE file = OpenDevice(printer_->DevicePath());
  uint8_t first[8] = {}, second[8] = {};
  DWORD count = 0;
  Io a, b;
  // Both reads are pending before any data exists, which makes issue order the only thing that can
  // tell them apart.
  EXPECT_FALSE(ReadFile(file, first, 8, &count, &a.record));
  EXPECT_FALSE(ReadFile(file, second, 8, &count, &b.record));
  printer_->QueueReplyText("one");
  EXPECT_EQ(Result(file, a), 3);
  // One reply completes one read; the second read goes on waiting for a reply of its own.
  EXPECT_EQ(Result(file, b), -ERROR_IO_INCOMPLETE);
  printer_->QueueReplyText("two");
  EXPECT_EQ(Result(file, b), 3);
  // The buffers are zeroed and longer than the replies, so the text read from them is terminated.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first)), "one");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(second)), "two");
  CloseHandle(file);
}

TEST_F(UsbDriverTest, RepliesAreDeliveredInChunks) {
  struct Case {
    const char* what;
    std::vector<std::string> replies;
    // Zero sets no chunk limit; each read then takes as much of the reply as fits.
    size_t chunk;
    DWORD readSize;
    std::vector<std::string> reads;
  };
  // With chunk 5 and reads of 3, "ABCDEFG" is first offered as "ABCDE", which gives "ABC" and then
  // the chunk's rest, "DE". A chunk's end ends the read, so "FG" comes separately and is not
  // joined to the "DE".
  const Case cases[] = {
      {"chunk size limits each read", {"ABCDEFGHIJ"}, 4, 4096, {"ABCD", "EFGH", "IJ"}},
      {"read size limits each read", {"ABCDEFG"}, 0, 3, {"ABC", "DEF", "G"}},
      {"the smaller of both", {"ABCDEFG"}, 5, 3, {"ABC", "DE", "FG"}},
      {"no read spans two replies", {"abc", "de"}, 0, 4096, {"abc", "de"}},
      {"an empty reply is one read of nothing", {"", "x"}, 0, 4096, {"", "x"}},
  };
  HANDLE file = OpenDevice(printer_->DevicePath());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Settings and replies live in the printer across cases, so each case clears the queue and
    // sets its own chunk size.
    printer_->ClearReplies();
    printer_->SetReplyChunkSize(c.chunk);
    for (const auto& reply : c.replies)
      printer_->QueueReplyText(reply);
    for (const auto& expected : c.reads) {
      Io io;
      char buffer[4096] = {};
      // Not zero, so the case with an empty reply shows that the call itself wrote the count of 0.
      DWORD count = 99;
      // With a reply queued, the read completes inside the call and the buffer can be examined
      // straight away.
      EXPECT_TRUE(ReadFile(file, buffer, c.readSize, &count, &io.record));
      EXPECT_EQ(std::string(buffer, count), expected);
    }
    EXPECT_EQ(printer_->QueuedReplies(), 0u);
  }
  CloseHandle(file);
}

TEST_F(UsbDriverTest, CancelIoEndsEveryPendingRequestOfThatFileOnly) {
  // Three ways of being pending at once: a write never taken, a control request due in 1000 ms,
  // and a read with no data to return.
  printer_->SetWriteTiming(IoTiming::Never());
  printer_->SetControlTiming(IoTiming::After(1000));
  // Both opens share reading and writing; with the default share mode the second one would be
  // refused.
  HANDLE file = OpenDevice(printer_->DevicePath(), kShareBoth);
  HANDLE other = OpenDevice(printer_->DevicePath(), kShareBoth);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  uint8_t buffer[8];
  DWORD count;
  Io read, write, control, otherRead;
  EXPECT_FALSE(ReadFile(file, buffer, 8, &count, &read.record));
  EXPECT_FALSE(WriteFile(file, "x", 1, &count, &write.record));
  EXPECT_FALSE(Control(file, winsim::kUsbIoctlSoftReset, {}, nullptr, 0, &count, control));
  EXPECT_FALSE(ReadFile(other, buffer, 8, &count, &otherRead.record));

  EXPECT_TRUE(CancelIo(file));
  for (Io* io : {&read, &write, &control}) {
    EXPECT_TRUE(io->Signalled());
    EXPECT_EQ(Result(file, *io), -ERROR_OPERATION_ABORTED);
  }
  // Cancelling goes by file handle and not by device, so a read on the second file of the same
  // printer goes on.
  EXPECT_EQ(Result(other, otherRead), -ERROR_IO_INCOMPLETE);
  // Moves well past the 1000 ms at which the reset was due, so a cancelled request that was still
  // scheduled would show up.
  winsim::AdvanceClock(2000);
  EXPECT_EQ(printer_->SoftResets(), 0u) << "a cancelled reset never reaches the printer";
  EXPECT_TRUE(CancelIo(file)) << "nothing left to cancel";

  // An event is a valid handle but not a file, so there is nothing on it to cancel.
  EXPECT_FALSE(CancelIo(read.event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(other);
  CloseHandle(file);
}

TEST_F(UsbDriverTest, ClosingAFileCancelsWhatIsPending) {
  HANDLE file = OpenDevice(printer_->DevicePath());
  uint8_t buffer[8];
  DWORD count;
  Io io;
  EXPECT_FALSE(ReadFile(file, buffer, 8, &count, &io.record));
  EXPECT_EQ(printer_->OpenFiles(), 1u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(io.Signalled());
  // The handle is closed by now, yet the outcome can still be read, because the completed record
  // holds it.
  EXPECT_EQ(Result(file, io), -ERROR_OPERATION_ABORTED);
  EXPECT_EQ(printer_->OpenFiles(), 0u);
  EXPECT_FALSE(CloseHandle(file));
}

// CancelIo ends only what the calling thread issued; closing the file ends
// every request, and a thread that ends takes its requests with it.
TEST_F(UsbDriverTest, CancelIoEndsTheCallingThreadsRequestsOnly) {
  printer_->SetWriteTiming(IoTiming::Never());
  HANDLE file = OpenDevice(printer_->DevicePath());
  DWORD count;
  Io mine, theirs, leaving;
  EXPECT_FALSE(WriteFile(file, "m", 1, &count, &mine.record));
  // The first promise tells the main thread that the write has been issued. The second keeps the
  // other thread alive, since its end would cancel the very request that CancelIo is meant to
  // spare.
  std::promise<void> issued, mayEnd;
  std::thread other([&] {
    EXPECT_FALSE(WriteFile(file, "t", 1, &count, &theirs.record));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    issued.set_value();
    mayEnd.get_future().wait();
  });
  issued.get_future().wait();

  // Called on the main thread, so of the two pending writes on this file it ends the one issued
  // here.
  EXPECT_TRUE(CancelIo(file));
  EXPECT_EQ(Result(file, mine), -ERROR_OPERATION_ABORTED);
  EXPECT_EQ(Result(file, theirs), -ERROR_IO_INCOMPLETE) << "another live thread's request";
  EXPECT_FALSE(theirs.Signalled());
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(theirs.Signalled()) << "closing the file ends it";
  EXPECT_EQ(Result(file, theirs), -ERROR_OPERATION_ABORTED);
  // Must come before the join, or each thread would wait for the other.
  mayEnd.set_value();
  other.join();

  file = OpenDevice(printer_->DevicePath());
  // The join returns only after the thread has ended, so its request must already be cancelled on
  // the next line.
  std::thread([&] { EXPECT_FALSE(WriteFile(file, "l", 1, &count, &leaving.record)); }).join();
  EXPECT_TRUE(leaving.Signalled()) << "the end of its thread cancelled it";
  EXPECT_EQ(Result(file, leaving), -ERROR_OPERATION_ABORTED);
  EXPECT_TRUE(printer_->Received().empty());
  CloseHandle(file);
}

// A call that fails inside itself reports the failure alone: the record
// still reads pending and its event stays reset (the driver's refusals) or
// untouched (the system's), so waiting on them would never end.
TEST_F(UsbDriverTest, AFailureInsideTheCallLeavesTheRecordPending) {
  HANDLE file = OpenDevice(printer_->DevicePath());
  struct Case {
    const char* what;
    std::function<BOOL(Io&, DWORD*)> call;
    DWORD error;
    // Tells the two kinds of failure apart: true if the call got far enough to reset the event,
    // false if it never touched it.
    bool eventReset;
  };
  const Case cases[] = {
      {"the driver refuses an unknown code",
       [&](Io& io, DWORD* n) { return Control(file, 0x220044, {}, nullptr, 0, n, io); },
       ERROR_INVALID_FUNCTION, true},
      {"the system is short of resources",
       [&](Io& io, DWORD* n) {
         // Armed inside the case, so the fault hits this one write. Given no error, WriteFile
         // fails with ERROR_NO_SYSTEM_RESOURCES.
         winsim::FailNthCall("WriteFile", 1);
         return WriteFile(file, "x", 1, n, &io.record);
       },
       ERROR_NO_SYSTEM_RESOURCES, true},
      {"no device file",
       [&](Io& io, DWORD* n) { return WriteFile(io.event, "x", 1, n, &io.record); },
       ERROR_INVALID_HANDLE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Io io;
    // Marker values: Internal has to be replaced by the pending status, while InternalHigh has to
    // keep its 7.
    io.record.Internal = 0x5A;
    io.record.InternalHigh = 7;
    // Signalled beforehand, so that an event the call reset can be told from one it left alone.
    SetEvent(io.event);
    DWORD count = 9;
    EXPECT_EQ(Outcome(c.call(io, &count), count), -static_cast<long long>(c.error));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(io.record.Internal, kStatusPending);
    EXPECT_EQ(io.record.InternalHigh, 7u);
    EXPECT_EQ(io.Signalled(), !c.eventReset);
    // Not tried where the event is still signalled, because a wait on it would return at once.
    if (c.eventReset) {
      // The wrong wait: on Windows it would hang here.
      uint64_t before = winsim::DeadlocksReported();
      EXPECT_FALSE(GetOverlappedResult(file, &io.record, &count, TRUE));
      // The simulator counts a wait that nothing can end and returns, where a real thread would be
      // stuck.
      EXPECT_EQ(winsim::DeadlocksReported(), before + 1);
    }
  }
  tlmpu_test::ExpectDeadlocks(2);  // the two wrong waits
  EXPECT_TRUE(printer_->Received().empty());
  CloseHandle(file);
}

// GetOverlappedResult waits for the record's event; an event that someone
// else signals while the request is still pending ends the wait with
// ERROR_IO_PENDING, as on Windows.
TEST_F(UsbDriverTest, WaitingForAResultWaitsForTheRecordsEvent) {
  printer_->SetWriteTiming(IoTiming::After(500));
  HANDLE file = OpenDevice(printer_->DevicePath());
  DWORD count = 0;
  Io io;
  EXPECT_FALSE(WriteFile(file, "abc", 3, &count, &io.record));
  // Signals the event while the write still has 500 ms to go, which ends the next wait without any
  // time passing.
  SetEvent(io.event);
  EXPECT_FALSE(GetOverlappedResult(file, &io.record, &count, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  // Without this the event would still be signalled and the second wait would end early as well.
  ResetEvent(io.event);
  uint64_t start = winsim::Now();
  EXPECT_TRUE(GetOverlappedResult(file, &io.record, &count, TRUE));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(winsim::Now() - start, 500u);

  // Without an event the wait is for the file, which any completion on it
  // signals.
  OVERLAPPED slow{}, quick{};
  printer_->SetWriteTiming(IoTiming::After(500));
  EXPECT_FALSE(WriteFile(file, "slow", 4, &count, &slow));
  // Timing is fixed when a request is issued: the slow write keeps its 500 ms, although the
  // setting is now 100.
  printer_->SetWriteTiming(IoTiming::After(100));
  EXPECT_FALSE(WriteFile(file, "ab", 2, &count, &quick));
  start = winsim::Now();
  // Asks for the slow write, but the quick one signals the file after 100 ms. The wait ends there
  // with the slow record still pending.
  EXPECT_FALSE(GetOverlappedResult(file, &slow, &count, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING)) << "the quick one ended the wait";
  EXPECT_EQ(winsim::Now() - start, 100u);
  EXPECT_TRUE(GetOverlappedResult(file, &quick, &count, TRUE));
  EXPECT_EQ(count, 2u);
  // 100 ms have passed already, so 400 more bring the slow write to its 500 and its result can be
  // read without waiting.
  winsim::AdvanceClock(400);
  EXPECT_TRUE(GetOverlappedResult(file, &slow, &count, FALSE));
  EXPECT_EQ(count, 4u);
  CloseHandle(file);
}

TEST_F(UsbDriverTest, SharingDecidesASecondOpen) {
  struct Case {
    const char* what;
    DWORD firstShare;
    DWORD secondShare;
    DWORD secondAccess;
    bool opens;
  };
  // The first file is always opened for reading and writing. If it shares reading only, a second
  // open for both is refused over writing, while one that asks for reading alone succeeds,
  // provided it in turn shares both uses of the first.
  const Case cases[] = {
      {"share mode 0 is exclusive", 0, 0, kAccess, false},
      {"nor does sharing help the second", 0, kShareBoth, kAccess, false},
      {"the second must share what the first uses", kShareBoth, 0, kAccess, false},
      {"both sharing read and write", kShareBoth, kShareBoth, kAccess, true},
      {"write not shared", winsim::kFileShareRead, kShareBoth, kAccess, false},
      {"read-only second where only read is shared", winsim::kFileShareRead, kShareBoth,
       GENERIC_READ, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE first = OpenDevice(printer_->DevicePath(), c.firstShare);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = OpenDevice(printer_->DevicePath(), c.secondShare, c.secondAccess);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(second);
    }
    // Needed before the next case, whose first open would otherwise meet this file still open.
    CloseHandle(first);
  }
}

TEST_F(UsbDriverTest, ExclusiveOpenIsFreedByClose) {
  HANDLE first = OpenDevice(printer_->DevicePath());
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenDevice(printer_->DevicePath()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(first);
  // Device paths compare without regard to case.
  std::string upper = printer_->DevicePath();
  // The character goes through unsigned char because toupper is undefined for negative values.
  for (char& ch : upper)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  HANDLE again = OpenDevice(upper);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  // The refused attempt is not counted: two opens succeeded and one of those files is still open.
  EXPECT_EQ(printer_->Opens(), 2u);
  EXPECT_EQ(printer_->OpenFiles(), 1u);
  CloseHandle(again);
  // No printer with index 2 is attached, so the path is not found, which differs from a device
  // that is present but in use.
  EXPECT_EQ(OpenDevice(simprinter::DefaultUsbDevicePath(2)), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ExpectNothingLeftBehind();
}

TEST_F(UsbDriverTest, UnplugFailsPendingRequestsAndLaterOpens) {
  printer_->SetWriteTiming(IoTiming::Never());
  HANDLE file = OpenDevice(printer_->DevicePath());
  uint8_t buffer[8];
  DWORD count;
  Io read, write;
  EXPECT_FALSE(ReadFile(file, buffer, 8, &count, &read.record));
  EXPECT_FALSE(WriteFile(file, "x", 1, &count, &write.record));

  // Ends the read and the write without any wait, although the write was set never to finish.
  printer_->Unplug();
  for (Io* io : {&read, &write}) {
    EXPECT_TRUE(io->Signalled());
    EXPECT_EQ(Result(file, *io), -ERROR_DEVICE_NOT_CONNECTED);
  }
  Io late;
  // The handle is still open after unplugging, but a new request on it is refused inside the call
  // and never becomes pending.
  EXPECT_EQ(Outcome(ReadFile(file, buffer, 8, &count, &late.record), count),
            -ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(OpenDevice(printer_->DevicePath()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // An unplugged printer is not among the present devices.
  HDEVINFO list = winsim::SimSetupDiGetClassDevsA(&winsim::kUsbPrintInterfaceClass, nullptr,
                                                  nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  SP_DEVICE_INTERFACE_DATA entry{};
  // The structure's size has to be filled in before the call, as set-up API structures require.
  entry.cbSize = sizeof entry;
  EXPECT_FALSE(winsim::SimSetupDiEnumDeviceInterfaces(list, nullptr,
                                                      &winsim::kUsbPrintInterfaceClass, 0, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  winsim::SimSetupDiDestroyDeviceInfoList(list);

  // Plugged in again: new opens work, the old file stays dead.
  printer_->PlugIn();
  // The old file was opened without sharing and is not closed yet, but it no longer stands in the
  // way of a new open.
  HANDLE fresh = OpenDevice(printer_->DevicePath());
  EXPECT_NE(fresh, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Outcome(WriteFile(file, "y", 1, &count, &late.record), count),
            -ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(CloseHandle(fresh));
  EXPECT_TRUE(printer_->Received().empty());
}

TEST_F(UsbDriverTest, ControlRequestFailsWithTheChosenError) {
  const DWORD codes[] = {winsim::kUsbIoctlDeviceId, winsim::kUsbIoctlStatus,
                         winsim::kUsbIoctlVendorSet, winsim::kUsbIoctlVendorGet,
                         winsim::kUsbIoctlSoftReset};
  HANDLE file = OpenDevice(printer_->DevicePath());
  // Matches the input used below, command 1 and value 0x0002, so that the vendor get can succeed
  // once the failure is cleared.
  printer_->SetVendorReply(1, 2, {9});
  for (DWORD code : codes) {
    for (bool pending : {false, true}) {
      SCOPED_TRACE(Hex(code) + (pending ? " pending" : " at once"));
      // The request count checked below is exact, so what the previous round recorded has to go
      // first.
      printer_->ClearRecords();
      printer_->FailControl(code, ERROR_IO_DEVICE);
      printer_->SetControlTiming(code, pending ? IoTiming::After(50) : IoTiming::AtOnce());
      Io io;
      uint8_t out[8] = {};
      DWORD count = 7;
      BOOL ok = Control(file, code, {1, 0, 2}, out, sizeof out, &count, io);
      if (pending) {
        // A pending request reports its start as usual; the chosen error appears only when it
        // completes.
        EXPECT_EQ(Outcome(ok, count), -ERROR_IO_PENDING);
        EXPECT_EQ(WaitForSingleObject(io.event, INFINITE), WAIT_OBJECT_0);
      } else {
        EXPECT_EQ(Outcome(ok, count), -ERROR_IO_DEVICE);
        EXPECT_FALSE(io.Signalled()) << "a failure inside the call signals nothing";
        EXPECT_EQ(io.record.Internal, kStatusPending) << "and writes nothing";
      }
      // After a failure inside the call the record never hears of it, so asking for the result
      // gives "incomplete" instead of the chosen error.
      EXPECT_EQ(Result(file, io), pending ? -ERROR_IO_DEVICE : -ERROR_IO_INCOMPLETE);
      EXPECT_EQ(count, 0u);
      // The failed request still counts as seen, but the two checks after it show that it changed
      // nothing in the printer.
      EXPECT_EQ(printer_->ControlRequests(code), 1u);
      EXPECT_TRUE(printer_->VendorSets().empty());
      EXPECT_EQ(printer_->SoftResets(), 0u);
      printer_->FailControl(code, ERROR_SUCCESS);
      // Accepts either way of succeeding, since the loop runs the request both at once and
      // pending.
      EXPECT_TRUE(Control(file, code, {1, 0, 2}, out, sizeof out, &count, io) ||
                  GetLastError() == ERROR_IO_PENDING);
      EXPECT_EQ(WaitForSingleObject(io.event, INFINITE), WAIT_OBJECT_0);
      // Any count from zero up is a success; a soft reset, for example, returns no bytes.
      EXPECT_GT(Result(file, io), -1) << "cleared";
    }
  }
  CloseHandle(file);
}

TEST_F(UsbDriverTest, ControlOutputIsCutToTheOutputLength) {
  printer_->SetDeviceId("MFG:Talvo;MDL:X1;");
  printer_->SetVendorReply(5, 0, {1, 2, 3, 4});
  HANDLE file = OpenDevice(printer_->DevicePath());
  struct Case {
    DWORD code;
    Bytes input;
    DWORD outputBytes;
    std::string expected;
  };
  // The 17-byte device ID is cut to "MF" and the four-byte vendor reply to three bytes. A cut
  // reply counts as success, with the count giving the bytes delivered, and a soft reset returns
  // none even when there is room.
  const Case cases[] = {
      {winsim::kUsbIoctlDeviceId, {}, 2, "MF"},
      {winsim::kUsbIoctlVendorGet, {5, 0, 0}, 3, "\x01\x02\x03"},
      {winsim::kUsbIoctlStatus, {}, 0, ""},
      {winsim::kUsbIoctlSoftReset, {}, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.code));
    Io io;
    char out[16] = {};
    DWORD count = 0;
    EXPECT_TRUE(
        Control(file, c.code, c.input, reinterpret_cast<uint8_t*>(out), c.outputBytes, &count, io));
    EXPECT_EQ(std::string(out, count), c.expected);
    EXPECT_EQ(out[count], 0);
  }
  CloseHandle(file);
}

TEST_F(UsbDriverTest, RefusedCalls) {
  HANDLE file = OpenDevice(printer_->DevicePath(), kShareBoth);
  // Opened alongside the first file and without read access, to show that a read is judged by the
  // access of its own handle.
  HANDLE writeOnly = OpenDevice(printer_->DevicePath(), kShareBoth, GENERIC_WRITE);
  uint8_t buffer[8];
  struct Case {
    const char* what;
    std::function<BOOL(Io&, DWORD*)> call;
    DWORD error;
  };
  const Case cases[] = {
      {"no device file",
       [&](Io& io, DWORD* n) { return ReadFile(io.event, buffer, 8, n, &io.record); },
       ERROR_INVALID_HANDLE},
      {"no overlapped record on an overlapped file",
       [&](Io&, DWORD* n) { return WriteFile(file, "x", 1, n, nullptr); }, ERROR_INVALID_PARAMETER},
      {"null buffer with a length",
       [&](Io& io, DWORD* n) { return ReadFile(file, nullptr, 8, n, &io.record); }, ERROR_NOACCESS},
      {"read on a file opened for writing only",
       [&](Io& io, DWORD* n) { return ReadFile(writeOnly, buffer, 8, n, &io.record); },
       ERROR_ACCESS_DENIED},
      {"unknown control code",
       [&](Io& io, DWORD* n) { return Control(file, 0x220044, {}, nullptr, 0, n, io); },
       ERROR_INVALID_FUNCTION},
      {"vendor request of two bytes",
       [&](Io& io, DWORD* n) {
         // One byte short of the command and 16-bit value that the vendor requests elsewhere in
         // these tests carry.
         return Control(file, winsim::kUsbIoctlVendorGet, {1, 2}, buffer, 8, n, io);
       },
       ERROR_INVALID_PARAMETER},
      {"vendor get without a reply stalls",
       [&](Io& io, DWORD* n) {
         // No vendor reply has been set on this printer, so the request is well formed but has no
         // answer.
         return Control(file, winsim::kUsbIoctlVendorGet, {1, 2, 3}, buffer, 8, n, io);
       },
       ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Io io;
    DWORD count = 5;
    EXPECT_EQ(Outcome(c.call(io, &count), count), -static_cast<long long>(c.error));
    // A refused call still writes the count, replacing the 5 with 0, and its event is never
    // signalled.
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(io.Signalled());
  }
  EXPECT_TRUE(printer_->Received().empty());
  CloseHandle(writeOnly);
  CloseHandle(file);
}

TEST_F(UsbDriverTest, FileWithoutOverlappedFlagWaitsInsideTheCall) {
  printer_->SetWriteTiming(IoTiming::After(50));
  // Leaves out the overlapped flag. A null record is accepted on this file, while on an overlapped
  // one it is an invalid parameter.
  HANDLE file = OpenDevice(printer_->DevicePath(), 0, kAccess, FILE_ATTRIBUTE_NORMAL);
  DWORD count = 0;
  uint64_t start = winsim::Now();
  EXPECT_TRUE(WriteFile(file, "abc", 3, &count, nullptr));
  EXPECT_EQ(count, 3u);
  // The call did the waiting itself, so the clock has moved by the write's delay when it returns.
  EXPECT_EQ(winsim::Now() - start, 50u);
  // A read that nothing will answer would hang; here it fails.
  tlmpu_test::ExpectDeadlocks(1);
  uint8_t buffer[4];
  EXPECT_FALSE(ReadFile(file, buffer, 4, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(winsim::CallCount("deadlock"), 1u);
  CloseHandle(file);
}

TEST_F(UsbDriverTest, ResetRemovesPrintersAndFilesWithRequestsPending) {
  HANDLE file = OpenDevice(printer_->DevicePath());
  // Copied now, because the printer that holds the path is gone after the reset and the path is
  // still needed.
  std::string path = printer_->DevicePath();
  {
    // The record is gone before the reset: the reset must not touch it.
    Io io;
    uint8_t buffer[8];
    DWORD count;
    // Left pending on purpose: the block ends with neither a cancel nor a close.
    EXPECT_FALSE(ReadFile(file, buffer, 8, &count, &io.record));
  }
  // The event was closed together with its record, which leaves the device file as the one open
  // handle.
  EXPECT_EQ(winsim::OpenKernelHandles(), 1u);
  winsim::ResetMachine();
  EXPECT_EQ(winsim::OpenKernelHandles(), 0u);
  EXPECT_EQ(OpenDevice(path), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(winsim::UsbDeviceOpens(path), 0u);
}

}  // namespace
