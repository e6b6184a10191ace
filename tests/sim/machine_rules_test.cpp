// The rules the test listener enforces after every test: no fault left
// armed, no deadlock unless expected, and a machine reset.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/sim_fixture.h"

namespace {

using tlmpu_test::MachineRulesListener;

const ::testing::TestInfo& ThisTest() {
  return *::testing::UnitTest::GetInstance()->current_test_info();
}

// A wait nothing will end, reported as a deadlock.
void Deadlock() {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_FAILED);
  CloseHandle(event);
}

TEST(MachineRules, AFaultLeftArmedFailsTheTestAndTheResetDisarmsIt) {
  MachineRulesListener rules;
  winsim::FailNthCall("CreateEventA", 3);
  EXPECT_NONFATAL_FAILURE(rules.OnTestEnd(ThisTest()), "CreateEventA call 3 error 1450");
  EXPECT_TRUE(winsim::ArmedFaults().empty());
  winsim::FailNthCall("CreateEventA", 1);
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, nullptr), nullptr);
  rules.OnTestEnd(ThisTest());  // a fault that fired is spent: nothing to report
}

TEST(MachineRules, ADeadlockFailsTheTestUnlessExpected) {
  MachineRulesListener rules;
  rules.OnTestStart(ThisTest());
  Deadlock();
  EXPECT_NONFATAL_FAILURE(rules.OnTestEnd(ThisTest()), "1 wait(s) reported as deadlock, 0");

  rules.OnTestStart(ThisTest());
  tlmpu_test::ExpectDeadlocks(1);
  EXPECT_NONFATAL_FAILURE(rules.OnTestEnd(ThisTest()), "0 wait(s) reported as deadlock, 1");

  // Expected: the listener around this very test sees it too.
  rules.OnTestStart(ThisTest());
  tlmpu_test::ExpectDeadlocks(1);
  Deadlock();
  rules.OnTestEnd(ThisTest());
  tlmpu_test::ExpectDeadlocks(1);
}

TEST(MachineRules, TheMachineIsResetAfterEveryTest) {
  MachineRulesListener rules;
  winsim::SetVersion(4, 10, VER_PLATFORM_WIN32_WINDOWS);
  winsim::SetSessionId(2);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  rules.OnTestEnd(ThisTest());
  EXPECT_EQ(winsim::OpenKernelHandles(), 0u);
  EXPECT_EQ(winsim::SessionId(), 0u);
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 5u);
}

}  // namespace
