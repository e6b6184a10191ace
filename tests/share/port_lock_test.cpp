// The port lock taken on handles made directly (the open sequence is tested
// end to end with the USB transport).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "share/port_lock.h"
#include "share/port_table.h"
#include "share/share_guard.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"

namespace {

using namespace tlmpu_test;

constexpr const char* kUsb001Mutex = "Global\\objectfilemutex_tlmshare-USB001-0b98017c";

// Copies the bytes out because the vector's storage is plain bytes, not uint32_t objects. Word 3
// is bytes 12 to 15. There is no bounds check, so the table must hold at least (word + 1) * 4
// bytes.
uint32_t TableWord(const std::vector<uint8_t>& table, size_t word) {
  uint32_t value;
  std::memcpy(&value, table.data() + word * 4, 4);
  return value;
}

// Empty when no such mapping exists, so a test may write *Table() only while some handle holds a
// USB port.
std::optional<std::vector<uint8_t>> Table() {
  return winsim::ReadNamedMapping(tlmpu::kPortTableName);
}

class PortLockTest : public SimMachineTest {
 protected:
  // Pass 0 as expected for a lock that must be refused. The handle comes back either way, so the
  // caller can read its lastError or try again. Tests that get the lock release it themselves.
  UniqueHandle Locked(const char* portName, uint32_t expected = 1) {
    UniqueHandle handle = MakeHandle(System::kXp, portName);
    EXPECT_TRUE(handle);
    EXPECT_EQ(tlmpu::AcquirePortLock(handle.get()), expected) << portName;
    return handle;
  }
};

TEST_F(PortLockTest, UsbPortTakesMutexAndTableBitAndGivesThemBack) {
  UniqueHandle handle = Locked("USB001");
  EXPECT_NE(handle->portMutex, nullptr);
  EXPECT_NE(handle->portTableMapping, nullptr);
  EXPECT_TRUE(winsim::NamedMutexExists(kUsb001Mutex));
  auto table = Table();
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 156u);
  // 156 bytes are 39 words of 4. USB001 sets bit 1 of word 3, which is 0x2, and the zeros
  // elsewhere show that a new table starts out cleared.
  for (size_t word = 0; word < 39; ++word)
    EXPECT_EQ(TableWord(*table, word), word == 3 ? 0x2u : 0u) << "word " << word;

  EXPECT_EQ(tlmpu::ReleasePortLock(handle.get()), 1u);
  EXPECT_EQ(handle->portMutex, nullptr);
  EXPECT_EQ(handle->portTableMapping, nullptr);
  EXPECT_FALSE(winsim::NamedMutexExists(kUsb001Mutex));
  EXPECT_FALSE(Table()) << "the table goes with its last holder";
  handle.reset();
  ExpectNothingLeftBehind();
}

TEST_F(PortLockTest, PortNumbersMapToTheirWordsAndBits) {
  struct Case {
    const char* port;
    size_t word;
    uint32_t bit;
  };
  // Port n lands in word 3 + n / 32, bit n % 32. For USB127 that is word 3 + 3 = 6 and bit 127 -
  // 96 = 31. The cases sit on the edges of words, where an off-by-one would show.
  const Case cases[] = {{"USB000", 3, 1u << 0},
                        {"USB031", 3, 1u << 31},
                        {"USB032", 4, 1u << 0},
                        {"USB127", 6, 1u << 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    UniqueHandle handle = Locked(c.port);
    auto table = Table();
    ASSERT_TRUE(table);
    EXPECT_EQ(TableWord(*table, c.word), c.bit);
    // Releasing in each pass drops the table. USB000's bit would otherwise still be set when
    // USB031 is checked, as both use word 3.
    tlmpu::ReleasePortLock(handle.get());
  }
}

TEST_F(PortLockTest, SecondHandleOfTheSamePortIsRefusedAtOnce) {
  UniqueHandle first = Locked("USB001");
  // Counted after the first lock, so the holder's own objects are part of the baseline.
  auto before = winsim::OpenKernelHandles();
  UniqueHandle second = Locked("USB001", 0);
  EXPECT_EQ(second->lastError, PU_ERR_PORT_IN_USE);
  EXPECT_EQ(second->portMutex, nullptr);
  EXPECT_EQ(winsim::OpenKernelHandles(), before) << "the refused lock left objects open";
  tlmpu::ReleasePortLock(first.get());
  // Uses the handle that was just refused: a refusal must not spoil it for a later attempt.
  EXPECT_EQ(tlmpu::AcquirePortLock(second.get()), 1u);
  tlmpu::ReleasePortLock(second.get());
}

// USB001 and USB001: have different mutexes but the same bit: within one
// session the table refuses the second; across sessions each has its own table.
TEST_F(PortLockTest, SameBitCollidesWithinASessionOnly) {
  UniqueHandle plain = Locked("USB001");
  UniqueHandle colon = Locked("USB001:", 0);
  EXPECT_EQ(colon->lastError, PU_ERR_PORT_IN_USE);
  EXPECT_EQ(TableWord(*Table(), 3), 0x2u) << "the refused lock must not clear the holder's bit";

  winsim::SetSessionId(1);
  UniqueHandle otherSession = Locked("USB001:");
  EXPECT_EQ(TableWord(*Table(), 3), 0x2u);
  // Released while still in session 1, because the bit is in that session's table. The switch back
  // to session 0 must likewise come before plain is released.
  tlmpu::ReleasePortLock(otherSession.get());
  winsim::SetSessionId(0);
  tlmpu::ReleasePortLock(plain.get());
}

TEST_F(PortLockTest, SamePortNameCollidesAcrossSessionsThroughTheGlobalMutex) {
  UniqueHandle first = Locked("USB001");
  // Session 2 has no table with this bit, so only the global mutex can cause the refusal.
  winsim::SetSessionId(2);
  UniqueHandle second = Locked("USB001", 0);
  EXPECT_EQ(second->lastError, PU_ERR_PORT_IN_USE);
  winsim::SetSessionId(0);
  tlmpu::ReleasePortLock(first.get());
}

TEST_F(PortLockTest, NetworkPortTakesOnlyItsMutex) {
  UniqueHandle handle = Locked("TLVKNP_printer-one");
  EXPECT_NE(handle->portMutex, nullptr);
  EXPECT_EQ(handle->portTableMapping, nullptr);
  EXPECT_FALSE(Table()) << "a network port never creates the table";
  UniqueHandle sameFirstEight = Locked("TLVKNP_printer-two");  // other checksum, other mutex
  UniqueHandle again = Locked("TLVKNP_printer-one", 0);
  EXPECT_EQ(again->lastError, PU_ERR_PORT_IN_USE);
  tlmpu::ReleasePortLock(sameFirstEight.get());
  tlmpu::ReleasePortLock(handle.get());
  EXPECT_FALSE(Table());
}

TEST_F(PortLockTest, ExistingTableIsUsedWithoutClearing) {
  UniqueHandle holder = Locked("USB005");
  UniqueHandle second = Locked("USB001");
  // Bits 5 and 1 together give 0x22. Had the second lock cleared the table on opening it, only 0x2
  // would be left.
  EXPECT_EQ(TableWord(*Table(), 3), (1u << 5) | (1u << 1));
  // Releasing a port whose bit is clear changes nothing and still succeeds.
  UniqueHandle neverLocked = MakeHandle(System::kXp, "USB009");
  EXPECT_EQ(tlmpu::ReleasePortLock(neverLocked.get()), 1u);
  EXPECT_EQ(TableWord(*Table(), 3), (1u << 5) | (1u << 1));
  tlmpu::ReleasePortLock(second.get());
  tlmpu::ReleasePortLock(holder.get());
}

TEST_F(PortLockTest, FailuresReportTheirCodeAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    const char* entry;
    const char* name;
    DWORD error;
    // Matching calls to let through before the fault strikes. The table is viewed once to set it
    // up and again to mark the bit, so skip 1 reaches the second view.
    uint32_t skip;
    uint32_t code;
  };
  // An inaccessible port mutex counts as a port in use, while other creation errors give
  // PU_ERR_LOCK_SETUP. The two marking failures pass the system's error through unchanged.
  const Case cases[] = {
      {"guard cannot be created", "CreateMutexA", tlmpu::kShareGuardName, ERROR_NO_SYSTEM_RESOURCES,
       0, PU_ERR_PORT_IN_USE},
      {"port mutex not accessible", "CreateMutexA", kUsb001Mutex, ERROR_ACCESS_DENIED, 0,
       PU_ERR_PORT_IN_USE},
      {"port mutex cannot be created", "CreateMutexA", kUsb001Mutex, ERROR_NO_SYSTEM_RESOURCES, 0,
       PU_ERR_LOCK_SETUP},
      {"table cannot be created", "CreateFileMappingA", tlmpu::kPortTableName,
       ERROR_NO_SYSTEM_RESOURCES, 0, PU_ERR_FAILED},
      {"new table cannot be viewed", "MapViewOfFile", tlmpu::kPortTableName,
       ERROR_NOT_ENOUGH_MEMORY, 0, PU_ERR_FAILED},
      {"table cannot be opened to mark", "OpenFileMappingA", tlmpu::kPortTableName,
       ERROR_FILE_NOT_FOUND, 0, ERROR_FILE_NOT_FOUND},
      {"table cannot be viewed to mark", "MapViewOfFile", tlmpu::kPortTableName,
       ERROR_NOT_ENOUGH_MEMORY, 1, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    winsim::ResetMachine();
    UniqueHandle handle = MakeHandle(System::kXp, "USB001");
    // Taken after MakeHandle, so that whatever the handle itself opens is not mistaken for a leak.
    auto before = MachineSnapshot::Take();
    // The argument limits the fault to one named object: failing CreateMutexA for the port mutex
    // leaves the guard's own creation working.
    winsim::FailCall(c.entry,
                     {.nth = c.skip + 1ull, .error = c.error, .persist = true, .argument = c.name});
    EXPECT_EQ(tlmpu::AcquirePortLock(handle.get()), 0u);
    EXPECT_EQ(handle->lastError, c.code);
    EXPECT_EQ(handle->portMutex, nullptr);
    EXPECT_EQ(handle->portTableMapping, nullptr);
    EXPECT_EQ(winsim::OpenKernelHandles(), before.kernelHandles);
    EXPECT_EQ(winsim::OpenMappedViews(), 0u);
    EXPECT_FALSE(winsim::NamedMutexExists(kUsb001Mutex));
    winsim::ClearFault(c.entry);
    // A table bit or mutex left by the failed attempt would make this second one fail.
    EXPECT_EQ(tlmpu::AcquirePortLock(handle.get()), 1u) << "the port must be free afterwards";
    tlmpu::ReleasePortLock(handle.get());
  }
}

TEST_F(PortLockTest, NullHandleChangesNothing) {
  EXPECT_EQ(tlmpu::AcquirePortLock(nullptr), 0u);
  EXPECT_EQ(winsim::OpenKernelHandles(), 0u);
}

}  // namespace
