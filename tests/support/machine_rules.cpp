#include "support/machine_rules.h"

#include <string>

#include "win32/machine.h"

namespace tlmpu_test {
namespace {
uint64_t deadlocksAtStart = 0;
uint64_t expectedDeadlocks = 0;
}  // namespace

void ExpectDeadlocks(uint64_t count) {
  expectedDeadlocks = count;
}

void MachineRulesListener::OnTestProgramStart(const ::testing::UnitTest&) {
  // Named objects of this test process alone, for tests without the fixture too.
  winsim::UsePrivateNamedObjectRoot();
  winsim::ResetMachine();
}

void MachineRulesListener::OnTestStart(const ::testing::TestInfo&) {
  deadlocksAtStart = winsim::DeadlocksReported();
  expectedDeadlocks = 0;
  // Off unless the test's fixture asks for it (WithCallLog).
  winsim::EnableCallLog(false);
}

// Runs before the result printer's OnTestEnd, so these failures are the test's.
void MachineRulesListener::OnTestEnd(const ::testing::TestInfo&) {
  std::string armed;
  for (const auto& fault : winsim::ArmedFaults())
    armed += "\n  " + fault;
  if (!armed.empty())
    ADD_FAILURE() << "the test left faults armed:" << armed;
  uint64_t deadlocks = winsim::DeadlocksReported() - deadlocksAtStart;
  if (deadlocks != expectedDeadlocks) {
    ADD_FAILURE() << deadlocks << " wait(s) reported as deadlock, " << expectedDeadlocks
                  << " expected: on Windows the thread would hang there";
  }
  winsim::ResetMachine();
}

}  // namespace tlmpu_test
