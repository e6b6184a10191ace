// The fault switch's sweep mode: the Nth fallible call of any entry point
// fails, spared entry points neither count nor fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_fixture.h"

namespace {

using tlmpu_test::SimMachineTest;

// Arms a fault by its position among all fallible calls, then makes real simulated calls and
// checks which one failed, with what error, and what the switch reports afterwards. The armed
// list, the running total and the name of the last fault are state of the whole simulated machine,
// so the order of calls in a test decides the result. Calls made before arming do not use up the
// count.
class AnyCallFaultTest : public SimMachineTest {};

TEST_F(AnyCallFaultTest, TheNthCallOfWhicheverEntryPointFails) {
  ASSERT_TRUE(winsim::FailNthAnyCall(3));
  EXPECT_EQ(winsim::ArmedFaults(), std::vector<std::string>{"any call 3 error documented"});
  // Only the difference from this total is checked, so earlier calls do not matter.
  const uint64_t before = winsim::AllFallibleCalls();
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // 1
  void* block = GlobalAlloc(GPTR, 8);                          // 2
  SetLastError(0);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);  // 3: fails
  EXPECT_EQ(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
  EXPECT_EQ(winsim::LastFaultFired(), "CreateMutexA");
  EXPECT_EQ(winsim::FaultsFired("CreateMutexA"), 1u);
  EXPECT_TRUE(winsim::ArmedFaults().empty()) << "it fires once";
  void* second = GlobalAlloc(GPTR, 8);
  EXPECT_NE(event, nullptr);
  EXPECT_NE(block, nullptr);
  EXPECT_NE(second, nullptr);
  // The failed CreateMutexA counts, and so does the GlobalAlloc made after the fault was spent: 1
  // + 1 + 1 + 1.
  EXPECT_EQ(winsim::AllFallibleCalls() - before, 4u);
  GlobalFree(block);
  GlobalFree(second);
  CloseHandle(event);
  ExpectNothingLeftBehind();
}

TEST_F(AnyCallFaultTest, SparedEntryPointsNeitherCountNorFail) {
  void* block = GlobalAlloc(GPTR, 8);
  ASSERT_TRUE(winsim::FailNthAnyCall(1, {"GlobalFree", "CloseHandle"}));
  // Were GlobalFree not spared, it would be call 1 and take the fault meant for the GlobalAlloc
  // below.
  EXPECT_EQ(GlobalFree(block), nullptr) << "spared: it frees";
  EXPECT_EQ(winsim::ArmedFaults().size(), 1u);
  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(GPTR, 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(winsim::LastFaultFired(), "GlobalAlloc");
  ExpectNothingLeftBehind();
}

TEST_F(AnyCallFaultTest, ArgumentOfTheFailedCallIsNamedAndResetForgetsIt) {
  ASSERT_TRUE(winsim::FailNthAnyCall(1));
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "sweep-event"), nullptr);
  EXPECT_EQ(winsim::LastFaultFired(), "CreateEventA on sweep-event");
  EXPECT_FALSE(winsim::FailNthAnyCall(0)) << "there is no call 0";

  ASSERT_TRUE(winsim::FailNthAnyCall(2));
  winsim::ClearFaults();
  EXPECT_TRUE(winsim::ArmedFaults().empty());
  // Armed again so that ResetMachine, and not ClearFaults, is what empties the list this time.
  winsim::FailNthAnyCall(5);
  winsim::ResetMachine();
  EXPECT_TRUE(winsim::ArmedFaults().empty());
  EXPECT_EQ(winsim::AllFallibleCalls(), 0u);
  EXPECT_EQ(winsim::LastFaultFired(), "");
}

}  // namespace
