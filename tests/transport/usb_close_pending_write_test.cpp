// Closing a USB port while a write that another live thread started is
// still outstanding. A handle is used by one thread at a time, but not
// always by the same one; CancelIo ends only the calling thread's requests.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "base/port_handle.h"
#include "printer/usb_printer.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using simprinter::IoTiming;
using simprinter::UsbPrinter;
using tlmpu_test::SimMachineTest;

// Longest a close may take: the bounded wait for the cancelled write, and
// the device file's settle pause.
constexpr uint64_t kCloseBoundMs = 1000;

// A write started on a second thread that times out and stays outstanding;
// the thread lives on until this goes.
class WriteOnAnotherThread {
 public:
  explicit WriteOnAnotherThread(PortHandle* handle) {
    std::promise<void> started;
    thread_ = std::thread([&] {
      const uint8_t data[] = {'l', 'o', 's', 't'};
      uint32_t count = 9;
      EXPECT_EQ(puWrite(handle, data, sizeof data, &count, 100), 0u);
      EXPECT_EQ(GetLastError(), PU_ERR_TIMEOUT);
      started.set_value();
      mayEnd_.get_future().wait();
    });
    started.get_future().wait();
    EXPECT_EQ(handle->writePending, 1u);
  }
  ~WriteOnAnotherThread() {
    mayEnd_.set_value();
    thread_.join();
  }
  WriteOnAnotherThread(const WriteOnAnotherThread&) = delete;
  WriteOnAnotherThread& operator=(const WriteOnAnotherThread&) = delete;

 private:
  std::thread thread_;
  std::promise<void> mayEnd_;
};

class UsbClosePendingWriteTest : public SimMachineTest {
 protected:
  void SetUp() override {
    SimMachineTest::SetUp();
    printer_ = &simprinter::AttachUsbPrinter(1);
  }
  UsbPrinter* printer_ = nullptr;
};

struct LateCase {
  const char* what;
  IoTiming timing;
};
const LateCase kLateCases[] = {
    {"a printer that never takes the data", IoTiming::Never()},
    {"a printer that takes it late", IoTiming::After(60000)},
};

TEST_F(UsbClosePendingWriteTest, RefreshEndsTheWriteInBoundedTime) {
  for (const auto& c : kLateCases) {
    SCOPED_TRACE(c.what);
    PortHandle* handle = puOpenPort("USB001", 0);
    ASSERT_NE(handle, nullptr);
    printer_->SetWriteTiming(c.timing);
    {
      WriteOnAnotherThread writer(handle);
      const uint64_t start = winsim::Now();
      EXPECT_EQ(puRefreshPort(handle), 1u);
      EXPECT_LE(winsim::Now() - start, kCloseBoundMs);
      EXPECT_EQ(handle->writePending, 0u);
      EXPECT_EQ(printer_->OpenFiles(), 0u);
      winsim::AdvanceClock(120000);
      EXPECT_TRUE(printer_->Received().empty()) << "nothing of the ended write arrives";

      // The port works again, from this thread.
      printer_->SetWriteTiming(IoTiming::AtOnce());
      const uint8_t next[] = {'o', 'k'};
      uint32_t count = 0;
      EXPECT_EQ(puWrite(handle, next, sizeof next, &count, 0), 1u);
      EXPECT_EQ(printer_->ReceivedText(), "ok");
    }
    EXPECT_EQ(puClose(handle), 1u);
    printer_->ClearRecords();
  }
  ExpectNothingLeftBehind();
}

TEST_F(UsbClosePendingWriteTest, CloseEndsTheWriteInBoundedTimeAndLeavesNothing) {
  for (const auto& c : kLateCases) {
    SCOPED_TRACE(c.what);
    PortHandle* handle = puOpenPort("USB001", 0);
    ASSERT_NE(handle, nullptr);
    printer_->SetWriteTiming(c.timing);
    WriteOnAnotherThread writer(handle);
    const uint64_t start = winsim::Now();
    EXPECT_EQ(puClose(handle), 1u);
    EXPECT_LE(winsim::Now() - start, kCloseBoundMs);
    EXPECT_EQ(printer_->OpenFiles(), 0u);
    winsim::AdvanceClock(120000);
    EXPECT_TRUE(printer_->Received().empty());
    EXPECT_FALSE(winsim::NamedMutexExists("Global\\objectfilemutex_tlmshare-USB001-0b98017c"));
    ExpectNothingLeftBehind();
  }
}

// A write the printer takes while the close still waits for it is over
// when the close goes on: the printer has its bytes, the file closes as
// usual.
TEST_F(UsbClosePendingWriteTest, AWriteTakenWhileTheCloseWaitsIsDelivered) {
  PortHandle* handle = puOpenPort("USB001", 0);
  ASSERT_NE(handle, nullptr);
  printer_->SetWriteTiming(IoTiming::After(300));
  {
    WriteOnAnotherThread writer(handle);
    const uint64_t start = winsim::Now();
    EXPECT_EQ(puRefreshPort(handle), 1u);
    EXPECT_LE(winsim::Now() - start, kCloseBoundMs);
    EXPECT_EQ(printer_->ReceivedText(), "lost");
    EXPECT_EQ(printer_->OpenFiles(), 0u);
  }
  EXPECT_EQ(puClose(handle), 1u);
  ExpectNothingLeftBehind();
}

}  // namespace
