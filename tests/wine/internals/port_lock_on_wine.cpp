// The port lock's own steps on Wine's named objects, seen from a second
// Wine process: the shared port table is created zero-filled, shared, and
// gone with its last holder; the port mutex exists exactly while held.
#include <string>

#include "frame/handle_lifetime.h"
#include "base/port_handle.h"
#include "runner/child_process.h"
#include "runner/wine_objects.h"
#include "runner/wine_runner.h"
#include "share/port_lock.h"
#include "share/port_mutex.h"

namespace {

// A handle of this Windows version for `port`, as an open would prepare it.
PortHandle* HandleFor(const char* port) {
  PortHandle* handle = tlmpu::CreatePortHandle(PU_OPEN_ALLOW_NETWORK);
  if (handle != nullptr && !tlmpu::CopyPortName(handle, port)) {
    tlmpu::DestroyPortHandle(handle);
    return nullptr;
  }
  return handle;
}

std::string UsbWordsOnly(unsigned usb0, unsigned usb3 = 0) {
  wine_test::PortTableWords words = {};
  words[wine_test::kFirstUsbWord] = usb0;
  words[wine_test::kFirstUsbWord + 3] = usb3;
  return wine_test::FormatPortTable(words);
}

}  // namespace

WINE_CASE(UsbLockCreatesTheSharedTableZeroFilled, wine_test::kNtGenerations) {
  wine_test::ChildProcess child;
  REQUIRE_TRUE(child.Started());
  REQUIRE_TRUE(child.Ask("table").rfind("missing", 0) == 0);

  PortHandle* first = HandleFor("USB001");
  PortHandle* last = HandleFor("USB127");
  REQUIRE_TRUE(first != nullptr && last != nullptr);
  REQUIRE_EQ(tlmpu::AcquirePortLock(first), 1);
  EXPECT_TRUE(first->portTableMapping != nullptr);
  EXPECT_TRUE(first->portMutex != nullptr);
  EXPECT_TEXT(child.Ask("table"), UsbWordsOnly(0x2));
  EXPECT_TRUE(wine_test::MutexExists(wine_test::PortMutexName("USB001").c_str()));

  // USB127 is bit 31 of the fourth USB word, in the same shared table.
  REQUIRE_EQ(tlmpu::AcquirePortLock(last), 1);
  EXPECT_TEXT(child.Ask("table"), UsbWordsOnly(0x2, 0x80000000u));

  EXPECT_EQ(tlmpu::ReleasePortLock(first), 1);
  EXPECT_TRUE(first->portTableMapping == nullptr);
  EXPECT_TRUE(first->portMutex == nullptr);
  EXPECT_TRUE(!wine_test::MutexExists(wine_test::PortMutexName("USB001").c_str()));
  EXPECT_TEXT(child.Ask("table"), UsbWordsOnly(0, 0x80000000u));

  EXPECT_EQ(tlmpu::ReleasePortLock(last), 1);
  // The last holder closed it: the table is gone.
  EXPECT_TRUE(child.Ask("table").rfind("missing", 0) == 0);
  tlmpu::DestroyPortHandle(first);
  tlmpu::DestroyPortHandle(last);
}

WINE_CASE(ExistingTableIsUsedWithoutClearing, wine_test::kNtGenerations) {
  wine_test::ChildProcess child;
  REQUIRE_TRUE(child.Started());
  REQUIRE_TEXT(child.Ask("create-table"), "new");
  REQUIRE_TEXT(child.Ask("set-bit 3 5"), "ok");
  PortHandle* handle = HandleFor("USB001");
  REQUIRE_TRUE(handle != nullptr);
  REQUIRE_EQ(tlmpu::AcquirePortLock(handle), 1);
  EXPECT_TEXT(child.Ask("table"), UsbWordsOnly(0x22));
  tlmpu::ReleasePortLock(handle);
  EXPECT_TEXT(child.Ask("table"), UsbWordsOnly(0x20));
  tlmpu::DestroyPortHandle(handle);
}

WINE_CASE(HeldPortIsRefusedToAnotherProcessAtOnce, wine_test::kNtGenerations) {
  PortHandle* handle = HandleFor("USB001");
  REQUIRE_TRUE(handle != nullptr);
  REQUIRE_EQ(tlmpu::AcquirePortLock(handle), 1);
  {
    wine_test::ChildProcess child;
    REQUIRE_TRUE(child.Started());
    DWORD start = GetTickCount();
    EXPECT_TEXT(child.Ask("open USB001 0"), "failed 0x20070001");
    EXPECT_TRUE(GetTickCount() - start < 5000);  // refused, not waited for
    EXPECT_TEXT(child.Ask("open USB002 0"), "failed 0x2007000f");
    tlmpu::ReleasePortLock(handle);
    EXPECT_TEXT(child.Ask("open USB001 0"), "failed 0x2007000f");
  }
  tlmpu::DestroyPortHandle(handle);
}

WINE_CASE(NetworkLockLeavesTheTableAlone, wine_test::kNtGenerations) {
  PortHandle* handle = HandleFor("TLVKNP_A");
  REQUIRE_TRUE(handle != nullptr);
  REQUIRE_EQ(tlmpu::AcquirePortLock(handle), 1);
  EXPECT_TRUE(handle->portTableMapping == nullptr);
  EXPECT_TRUE(wine_test::MutexExists(wine_test::PortMutexName("TLVKNP_A").c_str()));
  wine_test::PortTableWords table;
  EXPECT_EQ(wine_test::ReadPortTable(table), ERROR_FILE_NOT_FOUND);

  PortHandle* second = HandleFor("TLVKNP_A");
  REQUIRE_TRUE(second != nullptr);
  EXPECT_EQ(tlmpu::AcquirePortLock(second), 0);
  EXPECT_EQ(second->lastError, PU_ERR_PORT_IN_USE);
  tlmpu::DestroyPortHandle(second);

  tlmpu::ReleasePortLock(handle);
  EXPECT_TRUE(!wine_test::MutexExists(wine_test::PortMutexName("TLVKNP_A").c_str()));
  tlmpu::DestroyPortHandle(handle);
}

WINE_CASE(MutexNameUsesWinesAnsiConversion, wine_test::kEveryVersion) {
  char name[256] = {};
  REQUIRE_EQ(tlmpu::BuildPortMutexName("USB001", name, sizeof name), 1);
  EXPECT_TEXT(std::string(name), "Global\\objectfilemutex_tlmshare-USB001-0b98017c");
  // A '\\' among the first 8 characters reads '_'; the checksum still
  // covers the name as it is.
  REQUIRE_EQ(tlmpu::BuildPortMutexName("TLVK\\NP_printer", name, sizeof name), 1);
  EXPECT_TEXT(std::string(name), wine_test::PortMutexName("TLVK\\NP_printer"));
  EXPECT_TRUE(std::string(name).find("-TLVK_NP_-") != std::string::npos);
}
