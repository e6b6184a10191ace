// USB class-driver ports end to end: the exports on a virtual printer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/port_handle.h"
#include "printer/usb_printer.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"
#include "transport/usb_control.h"
#include "transport/usb_device.h"
#include "transport/usb_serial.h"
#include "transport/usb_transfer.h"

namespace {

using namespace tlmpu_test;
using simprinter::Bytes;
using simprinter::IoTiming;
using simprinter::UsbPrinter;

// Drives the exported port calls, and further down the USB backend functions directly, against a
// simulated printer on USB001, checking results, error codes, the printer's own records and the
// simulated system's call log. The fixture attaches the printer before a test, Open selects a
// Windows generation and keeps the port in handle_, and TearDown closes whatever handle_ still
// holds. The port keeps its device file closed between operations; a write that timed out is the
// exception, and several tests follow how that outstanding write is settled, cancelled or failed.
// Waits run on a virtual clock, so long timeouts can be compared to the millisecond.
class UsbPortTest : public CallLogTest {
 protected:
  void SetUp() override {
    CallLogTest::SetUp();
    printer_ = &simprinter::AttachUsbPrinter(1);
  }
  // A test that closes the port itself must set handle_ to null afterwards, or the port would be
  // closed a second time here.
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(puClose(handle_), 1u);
    }
  }

  // Overwrites handle_ without closing the port it held, so a test that opens in a loop has to
  // close and clear the handle at the end of each round. A failed open is recorded as a test
  // failure but does not stop the test.
  PortHandle* Open(System system = System::kXp, uint32_t flags = 0) {
    UseSystem(system);
    handle_ = puOpenPort("USB001", flags);
    EXPECT_NE(handle_, nullptr) << "open failed with " << std::hex << GetLastError();
    return handle_;
  }

  // Virtual milliseconds that `step` took.
  template <class F>
  uint64_t Elapsed(F step) {
    uint64_t start = winsim::Now();
    step();
    return winsim::Now() - start;
  }

  // Belongs to the current simulated machine: tests that call winsim::ResetMachine attach a new
  // printer and replace this pointer before using it again.
  UsbPrinter* printer_ = nullptr;
  // Null means there is no port for TearDown to close.
  PortHandle* handle_ = nullptr;
};

TEST_F(UsbPortTest, ReadWriteDeviceIdAndStatusThroughTheExports) {
  printer_->SetDeviceId("MFG:Talvo;CMD:ZUZA,PLI;MDL:Kx450;");
  printer_->SetStatus({0x18});
  Open();
  EXPECT_EQ(simprinter::DefaultUsbDevicePath(1), printer_->DevicePath());
  EXPECT_EQ(printer_->OpenFiles(), 0u) << "the device file is open only around an operation";

  const uint8_t data[] = {'h', 'e', 'l', 'l', 'o'};
  uint32_t count = 0;
  EXPECT_EQ(puWrite(handle_, data, sizeof data, &count, 0), 1u);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(printer_->ReceivedText(), "hello");

  printer_->QueueReplyText("reply");
  uint8_t buffer[64];
  // The filler makes the zero at buffer[5], just behind the five bytes of "reply", attributable to
  // the read and not to the buffer's earlier content.
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(puRead(handle_, buffer, sizeof buffer, &count, 0), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "reply");
  EXPECT_EQ(buffer[count], 0) << "the read buffer is zero-filled first";

  EXPECT_EQ(puDeviceID(handle_, buffer, sizeof buffer, &count), 1u);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "MFG:Talvo;CMD:ZUZA,PLI;MDL:Kx450;");
  // 10 + 13 + 10 characters for the three fields; the terminating zero is written but not counted.
  EXPECT_EQ(count, 33u);

  // Four bytes are offered and the printer has one status byte, so the count reports what arrived
  // and not the buffer size.
  EXPECT_EQ(puGetStatus(handle_, buffer, 4, &count), 1u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(buffer[0], 0x18);
  EXPECT_EQ(printer_->OpenFiles(), 0u);

  // Closed here and not in TearDown because the leak check below has to see the machine after the
  // close.
  EXPECT_EQ(puClose(handle_), 1u);
  handle_ = nullptr;
  ExpectNothingLeftBehind();
}

// One byte of the caller's buffer is kept for the terminator, so a 3-byte buffer yields two
// characters. The ID is cut short without an error: "MFG:Talvo;" comes back as "MF" with a count
// of 2.
TEST_F(UsbPortTest, DeviceIdOfThreeBytesAsksForTwoAndTerminates) {
  printer_->SetDeviceId("MFG:Talvo;");
  Open();
  uint8_t buffer[3] = {0xEE, 0xEE, 0xEE};
  uint32_t count = 0;
  // Cleared after the open so that the log holds the device ID call alone.
  winsim::ClearCallLog();
  EXPECT_EQ(puDeviceID(handle_, buffer, 3, &count), 1u);
  EXPECT_EQ(winsim::CallCount("DeviceIoControl 0x16000c,0,2"), 1u) << "the driver is asked for 2";
  EXPECT_EQ(count, 2u);
  // The third byte started as 0xEE, so the string ends after "MF" only if the call wrote a zero
  // there.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "MF");
}

// The generation selects the reset: XP uses the class driver's soft reset whatever the flag says,
// while 2000 sends a vendor request, which the flag turns off. With that off, 2000 has no reset
// left for a USB port and reports the port as unsupported.
TEST_F(UsbPortTest, InputPrimeByGenerationAndFlag) {
  struct Case {
    const char* what;
    System system;
    uint32_t flags;
    uint32_t result;
    uint32_t softResets;
    std::vector<Bytes> vendorSets;
  };
  const Case cases[] = {
      {"XP: soft reset", System::kXp, 0, 1, 1, {}},
      {"XP ignores the no-vendor-reset flag", System::kXp, PU_OPEN_NO_VENDOR_RESET, 1, 1, {}},
      {"2000: vendor request 0x71", System::k2000, 0, 1, 0, {{0x71, 0x00, 0x00}}},
      {"2000 with the flag: not for USB", System::k2000, PU_OPEN_NO_VENDOR_RESET, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.system, c.flags);
    // Makes the expected numbers count per case: the first two cases each expect one soft reset,
    // not a running total of 1 and then 2.
    printer_->ClearRecords();
    SetLastError(0);
    EXPECT_EQ(puInputPrime(handle_), c.result);
    if (c.result == 0) {
      EXPECT_EQ(GetLastError(), PU_ERR_UNSUPPORTED_PORT);
    }
    EXPECT_EQ(printer_->SoftResets(), c.softResets);
    EXPECT_EQ(printer_->VendorSets(), c.vendorSets);
    EXPECT_EQ(puClose(handle_), 1u);
    handle_ = nullptr;
  }
}

TEST_F(UsbPortTest, VendorRequests) {
  Open();
  // The caller leaves the first three bytes free for the header: the request byte, then the value
  // with its high byte first, so 0x20 and 0x0102 become 20 01 02. The payload starts at the fourth
  // byte and stays where it is, and the buffer cannot be const.
  uint8_t request[6] = {0xEE, 0xEE, 0xEE, 'a', 'b', 'c'};
  EXPECT_EQ(pulowSetVendorRequest(handle_, request, sizeof request, 0x20, 0x0102), 1u);
  const uint8_t header[] = {0x20, 0x01, 0x02};
  EXPECT_EQ(std::memcmp(request, header, 3), 0) << "the header is written into the caller's buffer";
  ASSERT_EQ(printer_->VendorSets().size(), 1u);
  EXPECT_EQ(printer_->VendorSets()[0], Bytes({0x20, 0x01, 0x02, 'a', 'b', 'c'}));

  printer_->SetVendorReply(0x21, 0x0304, {1, 2, 3});
  uint8_t reply[8];
  std::memset(reply, 0xEE, sizeof reply);
  uint32_t count = 0;
  // Only the low 8 bits of the request and the low 16 of the value are used.
  EXPECT_EQ(pulowGetVendorRequest(handle_, 0x121, 0x10304, reply, sizeof reply, &count), 1u);
  // The reply was registered for request 0x21 and value 0x0304, so getting its three bytes shows
  // that 0x121 was cut to 0x21 and 0x10304 to 0x0304.
  EXPECT_EQ(count, 3u);
  // The buffer held 0xEE before the call, so the five zeros show that the space behind the answer
  // is cleared too.
  EXPECT_EQ(Bytes(reply, reply + 8), Bytes({1, 2, 3, 0, 0, 0, 0, 0}));
}

// Control requests wait for the class driver without a time limit: one
// the driver completes late delivers its answer like one answered at once.
TEST_F(UsbPortTest, ControlRequestCompletedLateDeliversItsAnswer) {
  printer_->SetDeviceId("MFG:Talvo;CMD:ZUZA;");
  printer_->SetVendorReply(0x21, 0x0304, {1, 2, 3});
  Open();
  // A minute is longer than the longest timeout a read or write accepts (30000 and 15000 ms), so a
  // limit borrowed from those paths would show up as a failure.
  printer_->SetControlTiming(IoTiming::After(60000));
  uint8_t buffer[64];
  uint32_t count = 0;
  // A lower bound and not an exact value, because the pause before the device file closes is added
  // to the 60000 ms.
  EXPECT_GE(Elapsed([&] { EXPECT_EQ(puDeviceID(handle_, buffer, sizeof buffer, &count), 1u); }),
            60000u);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "MFG:Talvo;CMD:ZUZA;");
  EXPECT_EQ(count, 19u);
  EXPECT_EQ(pulowGetVendorRequest(handle_, 0x21, 0x0304, buffer, 8, &count), 1u);
  EXPECT_EQ(count, 3u);
  // The device ID left ':' in the fourth byte ("MFG:"), so the zero there comes from the vendor
  // request clearing the buffer.
  EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes({1, 2, 3, 0}));
  EXPECT_EQ(printer_->OpenFiles(), 0u);
}

// A failed request is cancelled; only one that was left pending is waited
// for before its event goes (waiting on a request that failed inside its
// call could block for ever).
TEST_F(UsbPortTest, FailedControlRequestReportsDeviceIoAndClosesTheFile) {
  struct Case {
    const char* what;
    IoTiming timing;
    // Blocking GetOverlappedResult calls expected: one lets a cancelled pending request finish
    // before its event is closed, none when the request already failed inside the call.
    size_t settlingWaits;
  };
  const Case cases[] = {{"fails inside the call", IoTiming::AtOnce(), 0},
                        {"fails after pending", IoTiming::After(10), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    // Timing and failure are bound to the control code of the status request, and are set only
    // once the port is open.
    printer_->SetControlTiming(0x220030, c.timing);
    printer_->FailControl(0x220030, ERROR_GEN_FAILURE);
    winsim::ClearCallLog();
    uint8_t status[4];
    // Starts non-zero so that the 0 expected below must have been written by the failing call.
    uint32_t count = 7;
    EXPECT_EQ(puGetStatus(handle_, status, sizeof status, &count), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_DEVICE_IO);
    EXPECT_EQ(count, 0u);
    // The cancel is issued in both cases, even when nothing was left pending; only the wait after
    // it differs.
    EXPECT_EQ(winsim::CallCount("CancelIo"), 1u);
    EXPECT_EQ(winsim::CallCount("GetOverlappedResult 1"), c.settlingWaits);
    EXPECT_EQ(printer_->OpenFiles(), 0u);
    EXPECT_EQ(puClose(handle_), 1u);
    handle_ = nullptr;
  }
}

// The serial number is the text between the second and third '#' of the device path, in upper
// case. The scan leaves out the last six characters of the path, and a serial that does not fit
// with its terminator is refused, not shortened.
TEST_F(UsbPortTest, SerialNumberFromTheDevicePath) {
  struct Case {
    const char* path;
    uint32_t size;
    uint32_t result;
    const char* serial;
  };
  // "ab12cd" needs 6 + 1 bytes and just fits a size of 7, while "ab12cdef" needs 9 and fails with
  // 8. In "#12345" the third '#' is itself one of the last six characters and is missed; with
  // "#123456" it lies just before them, and the serial "s" is found.
  const Case cases[] = {
      {"\\\\?\\usb#vid_vvvv&pid_pppp#ab12cd#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", 7, 1,
       "AB12CD"},
      {"\\\\?\\usb#vid_vvvv&pid_pppp#ab12cd#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", 64, 1,
       "AB12CD"},
      {"\\\\?\\usb#vid_vvvv&pid_pppp#ab12cdef#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", 8, 0, ""},
      {"\\\\?\\usb#vid_vvvv&pid_pppp", 64, 0, ""},
      {"#a#b#c", 64, 0, ""},                               // six characters leave nothing to scan
      {"\\\\?\\usb#vid_vvvv&pid_pppp#ab12cd", 64, 0, ""},  // third '#' missing
      {"\\\\?\\usb#v#s#12345", 64, 0, ""},  // a third '#' among the last six characters is not seen
      {"\\\\?\\usb#v#s#123456", 64, 1, "S"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case needs a printer on the same port with a different device path, so the machine is
    // rebuilt. The previous port must be closed by then, which the end of the loop body sees to.
    winsim::ResetMachine();
    printer_ = &simprinter::AttachUsbPrinter(1, c.path);
    Open();
    char buffer[64];
    std::memset(buffer, 'X', sizeof buffer);
    // Starts at 99 so that a failure has to write the 0 checked below.
    uint32_t length = 99;
    EXPECT_EQ(puGetiSN(handle_, buffer, c.size, &length), c.result);
    if (c.result == 1) {
      EXPECT_STREQ(buffer, c.serial);
      EXPECT_EQ(length, std::strlen(c.serial));
    } else {
      EXPECT_EQ(GetLastError(), PU_ERR_REQUEST_FAILED);
      EXPECT_EQ(length, 0u);
    }
    EXPECT_EQ(printer_->OpenFiles(), 0u);
    EXPECT_EQ(puClose(handle_), 1u);
    handle_ = nullptr;
  }
}

// A timeout from 1 to 15000 ms for a write, or 1 to 30000 ms for a read, is used as given; 0 or a
// larger value is replaced by the default, not clamped to the limit. A write of 15001 therefore
// waits 2000 ms, less than one of 15000.
TEST_F(UsbPortTest, TimeoutsOfWritesAndReads) {
  struct Case {
    const char* what;
    bool write;
    uint32_t timeout;
    // The wait for the transfer alone; the pause before the file closes is added in the
    // comparison.
    uint64_t waited;
  };
  const Case cases[] = {
      {"write 0 means 2000", true, 0, 2000},
      {"write 15001 means 2000", true, 15001, 2000},
      {"write 15000 is waited in full", true, 15000, 15000},
      {"write 700", true, 700, 700},
      {"read 0 means 4000", false, 0, 4000},
      {"read 30001 means 4000", false, 30001, 4000},
      {"read 30000 is waited in full", false, 30000, 30000},
  };
  const uint8_t data[] = {1, 2, 3};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    printer_->SetWriteTiming(IoTiming::Never());
    printer_->SetReadTiming(IoTiming::Never());
    uint8_t buffer[16];
    uint32_t count = 5;
    uint64_t elapsed = Elapsed([&] {
      EXPECT_EQ(c.write ? puWrite(handle_, data, sizeof data, &count, c.timeout)
                        : puRead(handle_, buffer, sizeof buffer, &count, c.timeout),
                0u);
    });
    // Running out of time is PU_ERR_TIMEOUT only for a write, which stays outstanding and can
    // still succeed on a later call. A read is given up, so it counts as a device failure.
    EXPECT_EQ(GetLastError(), c.write ? PU_ERR_TIMEOUT : PU_ERR_DEVICE_IO);
    EXPECT_EQ(count, 0u);
    // A failed read closes the device file, with its 100 ms pause; a write
    // that timed out stays outstanding with the file open.
    EXPECT_EQ(elapsed, c.waited + (c.write ? 0 : 100));
    EXPECT_EQ(printer_->OpenFiles(), c.write ? 1u : 0u);
    // For the write cases this also ends the outstanding write, which is why the file is closed
    // afterwards.
    EXPECT_EQ(puClose(handle_), 1u);
    handle_ = nullptr;
    EXPECT_EQ(printer_->OpenFiles(), 0u);
    printer_->SetWriteTiming(IoTiming::AtOnce());
    printer_->SetReadTiming(IoTiming::AtOnce());
  }
}

TEST_F(UsbPortTest, WriteNotTakenInTimeIsSettledByTheNextWriteCall) {
  Open();
  // The chunk is taken 5000 ms after it is handed over: past the first call's 1000 ms, but within
  // the 10000 ms the second call adds.
  printer_->SetWriteTiming(IoTiming::After(5000));
  const uint8_t first[] = {'o', 'n', 'e'};
  const uint8_t second[] = {'t', 'w', 'o', '!'};
  uint32_t count = 9;
  EXPECT_EQ(puWrite(handle_, first, sizeof first, &count, 1000), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_TIMEOUT);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(printer_->ReceivedText(), "");

  // The next call waits once more for the outstanding chunk and reports it;
  // its own data is not looked at.
  printer_->SetWriteTiming(IoTiming::AtOnce());
  EXPECT_EQ(puWrite(handle_, second, sizeof second, &count, 10000), 1u);
  // Three bytes are those of "one", not the four passed to this call. A caller that took the count
  // as progress in "two!" would lose data.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(printer_->ReceivedText(), "one");
  EXPECT_EQ(printer_->OpenFiles(), 0u);

  // "two!" has to be passed again, since the call before sent none of it.
  EXPECT_EQ(puWrite(handle_, second, sizeof second, &count, 0), 1u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(printer_->ReceivedText(), "onetwo!");
}

// A request left pending fails when its wait fails or when it completes
// with an error: device I/O, a count of 0, nothing reported as sent, and the
// device file closed behind it (an outstanding write included).
TEST_F(UsbPortTest, PendingRequestThatFailsLateIsADeviceIoFailure) {
  const uint8_t data[] = {'d', 'a', 't', 'a'};
  uint8_t buffer[16];
  // Leaves a write outstanding by letting it time out after 100 ms. The ASSERT inside ends only
  // this lambda, not the test.
  auto startOutstandingWrite = [&] {
    printer_->SetWriteTiming(IoTiming::Never());
    uint32_t count = 9;
    EXPECT_EQ(puWrite(handle_, data, sizeof data, &count, 100), 0u);
    ASSERT_EQ(handle_->writePending, 1u);
  };
  struct Case {
    const char* what;
    // Runs after the open. The lambdas reach printer_ through the fixture, so they act on the
    // printer attached for the current case and not on the one from SetUp.
    std::function<void()> arrange;
    std::function<uint32_t(uint32_t*)> call;
  };
  const Case cases[] = {
      {"status request whose wait fails",
       [&] {
         printer_->SetControlTiming(0x220030, IoTiming::After(10));
         winsim::FailNthCall("WaitForSingleObject", 1);
       },
       [&](uint32_t* count) { return puGetStatus(handle_, buffer, sizeof buffer, count); }},
      {"read that completes with an error",
       [&] {
         printer_->SetReadTiming(IoTiming::After(10));
         printer_->QueueReplyText("reply");
         winsim::FailNthCall("GetOverlappedResult", 1);
       },
       [&](uint32_t* count) { return puRead(handle_, buffer, sizeof buffer, count, 0); }},
      {"outstanding write whose wait fails",
       [&] {
         // The write must be outstanding before the fault is armed; otherwise its own wait would
         // use up the failure meant for the next call.
         startOutstandingWrite();
         winsim::FailNthCall("WaitForSingleObject", 1);
       },
       [&](uint32_t* count) { return puWrite(handle_, data, sizeof data, count, 0); }},
      {"outstanding write ended by unplugging the printer",
       [&] {
         // No fault is armed here: the pending write itself ends with an error when the printer
         // goes away.
         startOutstandingWrite();
         printer_->Unplug();
       },
       [&](uint32_t* count) { return puWrite(handle_, data, sizeof data, count, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    winsim::ResetMachine();
    printer_ = &simprinter::AttachUsbPrinter(1);
    Open();
    c.arrange();
    uint32_t count = 9;
    EXPECT_EQ(c.call(&count), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_DEVICE_IO);
    EXPECT_EQ(count, 0u);
    // An unused fault would mean the call failed for some other reason than the one arranged.
    EXPECT_TRUE(winsim::ArmedFaults().empty()) << "the armed failure was met";
    EXPECT_EQ(handle_->writePending, 0u);
    // A null path marks the device file as closed; the port itself stays open until puClose.
    EXPECT_EQ(handle_->devicePath, nullptr);
    EXPECT_EQ(printer_->OpenFiles(), 0u);
    EXPECT_TRUE(printer_->Received().empty());
    EXPECT_EQ(puClose(handle_), 1u);
    handle_ = nullptr;
  }
}

// One call hands over at most 4096 bytes and still succeeds, so callers must go by the count and
// loop: 10000 bytes take calls of 4096, 4096 and 1808.
TEST_F(UsbPortTest, LongWriteMovesOneChunk) {
  Open();
  std::vector<uint8_t> data(10000, 0x5A);
  uint32_t count = 0;
  EXPECT_EQ(puWrite(handle_, data.data(), static_cast<uint32_t>(data.size()), &count, 0), 1u);
  EXPECT_EQ(count, 4096u);
  EXPECT_EQ(printer_->Received().size(), 4096u);
}

TEST_F(UsbPortTest, RefreshDuringAnOutstandingWriteCancelsIt) {
  Open();
  printer_->SetWriteTiming(IoTiming::Never());
  const uint8_t data[] = {1, 2, 3};
  uint32_t count = 0;
  EXPECT_EQ(puWrite(handle_, data, sizeof data, &count, 100), 0u);
  EXPECT_EQ(handle_->writePending, 1u);
  // Unlike a second write, which would wait for the outstanding chunk, the refresh drops it: the
  // three bytes do not reach the printer, and the caller has to send them again.
  EXPECT_EQ(puRefreshPort(handle_), 1u);
  EXPECT_EQ(handle_->writePending, 0u);
  EXPECT_EQ(printer_->OpenFiles(), 0u);
  EXPECT_TRUE(printer_->Received().empty());

  // The port works again; the lock was kept.
  printer_->SetWriteTiming(IoTiming::AtOnce());
  EXPECT_EQ(puWrite(handle_, data, sizeof data, &count, 0), 1u);
  EXPECT_EQ(printer_->Received().size(), 3u);
}

TEST_F(UsbPortTest, ClosePauseAndWhenItIsSkipped) {
  Open();
  uint8_t status[1];
  uint32_t count = 0;
  // Each operation that does not write pauses 100 ms before closing.
  EXPECT_EQ(Elapsed([&] { puGetStatus(handle_, status, 1, &count); }), 100u);
  // The pause is paid again because the device file is opened and closed anew for each operation.
  EXPECT_EQ(Elapsed([&] { puGetStatus(handle_, status, 1, &count); }), 100u);

  // A write taken at once still pauses; one that completed after waiting closes at once.
  const uint8_t data[] = {1};
  EXPECT_EQ(Elapsed([&] { puWrite(handle_, data, 1, &count, 0); }), 100u);
  printer_->SetWriteTiming(IoTiming::After(30));
  // 30 ms and not 130: the wait for the write replaces the pause.
  EXPECT_EQ(Elapsed([&] { puWrite(handle_, data, 1, &count, 0); }), 30u);
  // Skipping the pause holds for that one write only; the next operation pauses again.
  EXPECT_EQ(Elapsed([&] { puGetStatus(handle_, status, 1, &count); }), 100u);

  // Refreshing a port whose device file is closed has nothing to close.
  EXPECT_EQ(Elapsed([&] { puRefreshPort(handle_); }), 0u);
}

TEST_F(UsbPortTest, AbsentDeviceAndBusyDeviceFailTheOpen) {
  struct Case {
    const char* what;
    const char* port;
    bool holdDevice;
  };
  const Case cases[] = {
      {"no printer at that port", "USB002", false},
      {"device file held by another opener", "USB001", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE other = INVALID_HANDLE_VALUE;
    if (c.holdDevice) {
      // A share mode of 0 makes this handle exclusive, so the port's own attempt to open the
      // device file is refused.
      other = CreateFileA(printer_->DevicePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
      ASSERT_NE(other, INVALID_HANDLE_VALUE);
    }
    // Taken after the competing handle is opened, so that handle is in both snapshots and only
    // what the failed open leaves behind can differ.
    MachineSnapshot before = MachineSnapshot::Take();
    EXPECT_EQ(puOpenPort(c.port, 0), nullptr);
    EXPECT_EQ(GetLastError(), PU_ERR_DEVICE_OPEN);
    MachineSnapshot after = MachineSnapshot::Take();
    EXPECT_EQ(after.heapBlocks, before.heapBlocks);
    EXPECT_EQ(after.kernelHandles, before.kernelHandles);
    EXPECT_EQ(after.moduleLoads, before.moduleLoads);
    EXPECT_EQ(after.registryKeys, before.registryKeys);
    EXPECT_EQ(after.deviceLists, before.deviceLists);
    EXPECT_FALSE(winsim::ReadNamedMapping("objectfilename_tlmshare"));
    if (other != INVALID_HANDLE_VALUE) {
      // Released before the final check, which would otherwise find the test's own handle.
      CloseHandle(other);
    }
  }
  ExpectNothingLeftBehind();
}

TEST_F(UsbPortTest, OperationOnAnUnpluggedPrinterGivesDeviceOpen) {
  Open();
  // The device file is closed at this point, so the loss is noticed when the next operation tries
  // to open it. That gives PU_ERR_DEVICE_OPEN, not the device I/O error of a request cut off
  // midway.
  printer_->Unplug();
  uint8_t buffer[8];
  uint32_t count = 0;
  EXPECT_EQ(puDeviceID(handle_, buffer, sizeof buffer, &count), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_DEVICE_OPEN);
  EXPECT_EQ(handle_->transportHandle, INVALID_HANDLE_VALUE);
  printer_->PlugIn();
  // The same handle works again without a refresh or a new open, because the operation opens the
  // device file itself.
  EXPECT_EQ(puDeviceID(handle_, buffer, sizeof buffer, &count), 1u);
}

// Fails each allocation of a successful open in turn: every failure is
// clean and the open succeeds once no fault fires.
TEST_F(UsbPortTest, EveryAllocationFailureOfAnOpenIsClean) {
  // Has no fixed upper bound: if an open makes 12 allocations, rounds 1 to 12 each fail one of
  // them, and round 13 goes through and ends the loop.
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    winsim::FailNthAllocation(n);
    uint64_t before = winsim::HeapAllocations();
    PortHandle* handle = puOpenPort("USB001", 0);
    // The fault was met only if the open got as far as its nth allocation.
    bool injected = winsim::HeapAllocations() - before >= n;
    // Disarmed before anything else runs, so that a leftover fault cannot hit the close or the
    // checks.
    winsim::FailNthAllocation(0);
    if (!injected) {
      ASSERT_NE(handle, nullptr);
      EXPECT_EQ(puClose(handle), 1u);
      break;
    }
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(winsim::ReadNamedMapping("objectfilename_tlmshare"));
    ExpectNothingLeftBehind();
  }
  ExpectNothingLeftBehind();
}

// The backend checks its own arguments, whichever caller it has: each bad
// one is refused with PU_ERR_FAILED in the handle before the device file is
// opened or the caller's buffer written, and a null handle gets the code as
// the thread's last error.
TEST_F(UsbPortTest, BackendRefusesEachBadArgumentBeforeTouchingTheDevice) {
  Open();
  uint8_t buffer[8];
  char text[8];
  // Shared by all the calls below and checked once at the end: none of the refused calls may write
  // the count, not even to zero it.
  uint32_t count = 99;
  using tlmpu::UsbGetDeviceId, tlmpu::UsbGetStatus, tlmpu::UsbVendorSet, tlmpu::UsbVendorGet,
      tlmpu::UsbRead, tlmpu::UsbWrite, tlmpu::UsbGetSerialNumber;
  struct Case {
    const char* what;
    std::function<uint32_t(PortHandle*)> call;
  };
  // Each row has a single bad argument, so the refusal can be traced to it. The sizes 2 lie just
  // under the minimum of 3: two characters' worth of room with a terminator for the device ID, and
  // the header for a vendor request.
  const Case refused[] = {
      {"device ID into null", [&](PortHandle* h) { return UsbGetDeviceId(h, nullptr, 8, &count); }},
      {"device ID into 2 bytes",
       [&](PortHandle* h) { return UsbGetDeviceId(h, buffer, 2, &count); }},
      {"device ID without count",
       [&](PortHandle* h) { return UsbGetDeviceId(h, buffer, 8, nullptr); }},
      {"status into null", [&](PortHandle* h) { return UsbGetStatus(h, nullptr, 8, &count); }},
      {"status into 0 bytes", [&](PortHandle* h) { return UsbGetStatus(h, buffer, 0, &count); }},
      {"status without count", [&](PortHandle* h) { return UsbGetStatus(h, buffer, 8, nullptr); }},
      {"vendor set of null", [&](PortHandle* h) { return UsbVendorSet(h, nullptr, 3); }},
      {"vendor set of 2 bytes", [&](PortHandle* h) { return UsbVendorSet(h, buffer, 2); }},
      {"vendor get into null",
       [&](PortHandle* h) { return UsbVendorGet(h, 0x21, 0, nullptr, 8, &count); }},
      {"vendor get into 0 bytes",
       [&](PortHandle* h) { return UsbVendorGet(h, 0x21, 0, buffer, 0, &count); }},
      {"vendor get without count",
       [&](PortHandle* h) { return UsbVendorGet(h, 0x21, 0, buffer, 8, nullptr); }},
      {"read into null", [&](PortHandle* h) { return UsbRead(h, nullptr, 8, &count, 0); }},
      {"read of 0 bytes", [&](PortHandle* h) { return UsbRead(h, buffer, 0, &count, 0); }},
      {"read without count", [&](PortHandle* h) { return UsbRead(h, buffer, 8, nullptr, 0); }},
      {"write of null", [&](PortHandle* h) { return UsbWrite(h, nullptr, 8, &count, 0); }},
      {"write of 0 bytes", [&](PortHandle* h) { return UsbWrite(h, buffer, 0, &count, 0); }},
      {"write without count", [&](PortHandle* h) { return UsbWrite(h, buffer, 8, nullptr, 0); }},
      {"serial number into null",
       [&](PortHandle* h) { return UsbGetSerialNumber(h, nullptr, 8, &count); }},
      {"serial number into 0 bytes",
       [&](PortHandle* h) { return UsbGetSerialNumber(h, text, 0, &count); }},
      {"serial number without length",
       [&](PortHandle* h) { return UsbGetSerialNumber(h, text, 8, nullptr); }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    std::memset(buffer, 0xEE, sizeof buffer);
    std::memset(text, 'X', sizeof text);
    // The backend reports through the handle, so the field is reset to keep the code of the row
    // before from passing for this one.
    handle_->lastError = 0;
    winsim::ClearCallLog();
    EXPECT_EQ(c.call(handle_), 0u);
    EXPECT_EQ(handle_->lastError, PU_ERR_FAILED);
    EXPECT_TRUE(winsim::CallLog().empty()) << "nothing asked of the system";
    EXPECT_EQ(Bytes(buffer, buffer + sizeof buffer), Bytes(sizeof buffer, 0xEE));
    EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, 'X'));
  }
  EXPECT_EQ(handle_->devicePath, nullptr) << "the device file was never opened";
  EXPECT_TRUE(printer_->ReceivedText().empty());
  EXPECT_TRUE(printer_->VendorSets().empty());

  // Without a handle there is no place to keep the code, so it goes to the thread's last error.
  // The other arguments are valid here, leaving the null handle as the only reason to refuse.
  const std::function<uint32_t()> nullHandle[] = {
      [&] { return tlmpu::UsbOpenDevice(nullptr); },
      [&] { return tlmpu::UsbCloseDevice(nullptr); },
      [&] { return tlmpu::UsbCloseIdle(nullptr); },
      [&] { return UsbGetDeviceId(nullptr, buffer, 8, &count); },
      [&] { return UsbGetStatus(nullptr, buffer, 8, &count); },
      [&] { return tlmpu::UsbSoftReset(nullptr); },
      [&] { return tlmpu::UsbVendorReset(nullptr); },
      [&] { return UsbVendorSet(nullptr, buffer, 3); },
      [&] { return UsbVendorGet(nullptr, 0x21, 0, buffer, 8, &count); },
      [&] { return UsbRead(nullptr, buffer, 8, &count, 0); },
      [&] { return UsbWrite(nullptr, buffer, 8, &count, 0); },
      [&] { return UsbGetSerialNumber(nullptr, text, 8, &count); },
  };
  for (size_t i = 0; i < std::size(nullHandle); ++i) {
    SCOPED_TRACE(i);
    SetLastError(0);
    EXPECT_EQ(nullHandle[i](), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  }
  EXPECT_EQ(count, 99u);
}

}  // namespace
