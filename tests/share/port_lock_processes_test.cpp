// The port lock between real processes: a second opener in another process
// is refused at once, and a holder that dies frees the port.
#include <gtest/gtest.h>

#include <memory>

#include "printer/usb_printer.h"
#include "support/sim_child.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu_test;

constexpr const char* kUsb001Mutex = "Global\\objectfilemutex_tlmshare-USB001-0b98017c";
const std::string kInUse = "error " + std::to_string(PU_ERR_PORT_IN_USE);

class PortLockProcessesTest : public SimMachineTest {
 protected:
  void SetUp() override {
    SimMachineTest::SetUp();
    simprinter::AttachUsbPrinter(1);
    // Started only now, so that it shares this test's named-object root.
    child_ = std::make_unique<SimChild>();
    ASSERT_TRUE(child_->running());
    ASSERT_EQ(child_->Send("printer 1"), "ok");
  }
  std::unique_ptr<SimChild> child_;
};

TEST_F(PortLockProcessesTest, OtherProcessIsRefusedWhileThePortIsHeld) {
  PortHandle* handle = puOpenPort("USB001", 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(child_->Send("open USB001 0"), kInUse);
  EXPECT_EQ(puClose(handle), 1u);
  EXPECT_EQ(child_->Send("open USB001 0"), "ok");

  // And the other way round.
  EXPECT_EQ(puOpenPort("USB001", 0), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_PORT_IN_USE);
  EXPECT_EQ(child_->Send("close"), "ok");
  handle = puOpenPort("USB001", 0);
  EXPECT_NE(handle, nullptr);
  puClose(handle);
  ExpectNothingLeftBehind();
}

TEST_F(PortLockProcessesTest, SecondHandleInTheSameProcessIsRefusedToo) {
  PortHandle* first = puOpenPort("USB001", 0);
  ASSERT_NE(first, nullptr);
  MachineSnapshot before = MachineSnapshot::Take();
  EXPECT_EQ(puOpenPort("USB001", 0), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_PORT_IN_USE);
  MachineSnapshot after = MachineSnapshot::Take();
  EXPECT_EQ(after.heapBlocks, before.heapBlocks);
  EXPECT_EQ(after.kernelHandles, before.kernelHandles) << "mutex, mapping or event left open";
  EXPECT_EQ(after.moduleLoads, before.moduleLoads);
  EXPECT_EQ(after.mappedViews, before.mappedViews);
  EXPECT_EQ(puClose(first), 1u);
  PortHandle* second = puOpenPort("USB001", 0);
  EXPECT_NE(second, nullptr);
  puClose(second);
}

// The system closes a dead holder's handles: its port mutex goes at once.
// Its table bit stays while another process keeps the table alive, and
// vanishes with the table.
TEST_F(PortLockProcessesTest, KilledHolderFreesThePortMutex) {
  ASSERT_EQ(child_->Send("open USB001 0"), "ok");
  EXPECT_TRUE(winsim::NamedMutexExists(kUsb001Mutex));
  child_->Kill();
  EXPECT_FALSE(winsim::NamedMutexExists(kUsb001Mutex));
  EXPECT_FALSE(winsim::ReadNamedMapping("objectfilename_tlmshare"));
  PortHandle* handle = puOpenPort("USB001", 0);
  EXPECT_NE(handle, nullptr) << std::hex << GetLastError();
  puClose(handle);
}

TEST_F(PortLockProcessesTest, StaleBitOfAKilledHolderLastsAsLongAsTheTable) {
  PortHandle* keepsTableAlive = nullptr;
  simprinter::AttachUsbPrinter(2);
  keepsTableAlive = puOpenPort("USB002", 0);
  ASSERT_NE(keepsTableAlive, nullptr);
  ASSERT_EQ(child_->Send("open USB001 0"), "ok");
  child_->Kill();
  EXPECT_EQ(puOpenPort("USB001", 0), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_PORT_IN_USE);
  puClose(keepsTableAlive);
  PortHandle* handle = puOpenPort("USB001", 0);
  EXPECT_NE(handle, nullptr);
  puClose(handle);
}

TEST_F(PortLockProcessesTest, SessionsHaveTheirOwnTablesButShareTheMutexes) {
  // USB001 and USB001: share a bit but not a mutex: in one session the table
  // refuses the second, in another session both are held.
  ASSERT_EQ(child_->Send("open USB001 0"), "ok");
  EXPECT_EQ(puOpenPort("USB001:", 0), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_PORT_IN_USE);
  winsim::SetSessionId(1);
  PortHandle* otherSession = puOpenPort("USB001:", 0);
  EXPECT_NE(otherSession, nullptr);
  // The same name is refused in every session: its mutex is global.
  EXPECT_EQ(puOpenPort("USB001", 0), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_PORT_IN_USE);
  puClose(otherSession);
}

}  // namespace
