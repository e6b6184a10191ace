// Rules every test of the binary keeps, enforced by MachineRulesListener
// (installed by tests/support/test_main.cpp):
// - the simulated machine is reset after every test, so no test sees what
//   an earlier one left (the order of tests does not matter);
// - a test that leaves a fault of the fault switch armed fails;
// - a test in which a wait is reported as a deadlock fails, unless it says
//   beforehand how many it expects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace tlmpu_test {

// The test expects exactly `count` deadlocks to be reported before it ends.
void ExpectDeadlocks(uint64_t count);

class MachineRulesListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest& unitTest) override;
  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestEnd(const ::testing::TestInfo& test) override;
};

}  // namespace tlmpu_test
