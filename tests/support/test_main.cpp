// The test binary's main: GoogleTest with the machine rules of
// support/machine_rules.h.
#include <gtest/gtest.h>

#include "support/machine_rules.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new tlmpu_test::MachineRulesListener);
  return RUN_ALL_TESTS();
}
