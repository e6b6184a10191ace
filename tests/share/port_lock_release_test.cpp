// How the port lock is given back: the guard mutex released, not only
// closed, and the lock let go only after the transport is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "printer/usb_printer.h"
#include "share/port_lock.h"
#include "share/share_guard.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using simprinter::IoTiming;
using tlmpu_test::CallLogTest;

class PortLockReleaseTest : public CallLogTest {
 protected:
  void SetUp() override {
    CallLogTest::SetUp();
    printer_ = &simprinter::AttachUsbPrinter(1);
  }
  simprinter::UsbPrinter* printer_ = nullptr;
};

// What another thread's plain wait on the guard gives, the guard released again.
DWORD TakeGuardFromAnotherThread(HANDLE guard) {
  DWORD result = WAIT_FAILED;
  std::thread([&] {
    result = WaitForSingleObject(guard, 0);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
      ReleaseMutex(guard);
  }).join();
  return result;
}

// The test holds its own handle to the guard, so the guard lives on between
// the library's uses: a guard closed without being released would stay
// owned by this thread.
TEST_F(PortLockReleaseTest, TheGuardIsReleasedAfterEveryUse) {
  HANDLE guard = CreateMutexA(nullptr, FALSE, tlmpu::kShareGuardName);
  ASSERT_NE(guard, nullptr);
  PortHandle* handle = puOpenPort("USB001", 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(TakeGuardFromAnotherThread(guard), WAIT_OBJECT_0) << "after locking";
  EXPECT_EQ(puOpenPort("USB001", 0), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_PORT_IN_USE);
  EXPECT_EQ(TakeGuardFromAnotherThread(guard), WAIT_OBJECT_0) << "after refusing";
  EXPECT_EQ(puClose(handle), 1u);
  EXPECT_EQ(TakeGuardFromAnotherThread(guard), WAIT_OBJECT_0) << "after releasing";
  CloseHandle(guard);
  ExpectNothingLeftBehind();
}

size_t FirstIndex(const std::vector<std::string>& log, const std::string& entry) {
  auto it = std::find_if(log.begin(), log.end(),
                         [&](const std::string& e) { return e.rfind(entry, 0) == 0; });
  return static_cast<size_t>(it - log.begin());
}

// Another opener may take the port the moment its bit and mutex go, so the
// device must be closed by then, its outstanding write ended.
TEST_F(PortLockReleaseTest, CloseLetsTheLockGoOnlyAfterTheTransportIsClosed) {
  PortHandle* handle = puOpenPort("USB001", 0);
  ASSERT_NE(handle, nullptr);
  printer_->SetWriteTiming(IoTiming::Never());
  const uint8_t data[] = {1, 2, 3};
  uint32_t count = 0;
  ASSERT_EQ(puWrite(handle, data, sizeof data, &count, 100), 0u);
  winsim::ClearCallLog();
  EXPECT_EQ(puClose(handle), 1u);

  const auto log = winsim::CallLog();
  const size_t cancel = FirstIndex(log, "CancelIo");
  const size_t fileClosed = FirstIndex(log, "CloseHandle file");
  const size_t tableOpened = FirstIndex(log, "OpenFileMappingA");
  const size_t mutexClosed = FirstIndex(log, "CloseHandle mutex");
  ASSERT_LT(mutexClosed, log.size());
  ASSERT_LT(tableOpened, log.size());
  EXPECT_LT(cancel, fileClosed);
  EXPECT_LT(fileClosed, tableOpened) << "the device closes before the table bit is cleared";
  EXPECT_LT(fileClosed, mutexClosed) << "and before the port mutex goes";
  EXPECT_EQ(printer_->OpenFiles(), 0u);
  EXPECT_FALSE(winsim::NamedMutexExists("Global\\objectfilemutex_tlmshare-USB001-0b98017c"));
  ExpectNothingLeftBehind();
}

}  // namespace
