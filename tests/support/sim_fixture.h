// A test on a freshly reset simulated machine. It notes what was live when
// the test began, so a test can assert that the library left nothing behind.
#pragma once

#include <gtest/gtest.h>

#include "support/machine_rules.h"
#include "win32/machine.h"

namespace tlmpu_test {

struct MachineSnapshot {
  size_t heapBlocks;
  int moduleLoads;
  size_t kernelHandles;
  size_t registryKeys;
  size_t deviceLists;
  size_t mappedViews;

  static MachineSnapshot Take() {
    return {winsim::LiveHeapBlocks(),   winsim::TotalModuleLoads(), winsim::OpenKernelHandles(),
            winsim::OpenRegistryKeys(), winsim::OpenDeviceLists(),  winsim::OpenMappedViews()};
  }
};

class SimMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::ResetMachine();
    winsim::UsePrivateNamedObjectRoot();  // named objects of this test process alone
    baseline_ = MachineSnapshot::Take();
  }

  // Every heap block, module reference, kernel handle, registry key, device
  // list and mapped view the library took since SetUp has been given back.
  void ExpectNothingLeftBehind() const {
    MachineSnapshot now = MachineSnapshot::Take();
    EXPECT_EQ(now.heapBlocks, baseline_.heapBlocks) << "heap blocks";
    EXPECT_EQ(now.moduleLoads, baseline_.moduleLoads) << "module loads";
    EXPECT_EQ(now.kernelHandles, baseline_.kernelHandles) << "kernel handles";
    EXPECT_EQ(now.registryKeys, baseline_.registryKeys) << "registry keys";
    EXPECT_EQ(now.deviceLists, baseline_.deviceLists) << "device lists";
    EXPECT_EQ(now.mappedViews, baseline_.mappedViews) << "mapped views";
  }

  MachineSnapshot baseline_{};
};

// A test that reads the call log (and the peers' call lists). The log is off
// after every reset, so that a machine nobody reads back does not grow with
// its calls; such a suite turns it on from the start.
template <class Base>
class WithCallLog : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    winsim::EnableCallLog(true);
  }
};
using CallLogTest = WithCallLog<SimMachineTest>;

}  // namespace tlmpu_test
