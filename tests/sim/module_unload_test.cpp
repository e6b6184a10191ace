// A module's code is gone after its last FreeLibrary: a call through an
// entry point taken from it, or from a table its entry filled, stops the
// test process with a message, as it would crash the process on Windows.
#include <gtest/gtest.h>

#include <string>

#include "peers/network_port_library.h"
#include "peers/port_monitors.h"
#include "platform/monitor_function_table.h"
#include "support/sim_fixture.h"
#include "transport/network_interface.h"

namespace {

using tlmpu_test::SimMachineTest;

class ModuleUnloadTest : public SimMachineTest {
 protected:
  void SetUp() override {
    SimMachineTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  static HMODULE Load(const std::string& fileName) {
    return LoadLibraryA((std::string(winsim::SystemDirectory()) + "\\" + fileName).c_str());
  }
  template <class F>
  static F Entry(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

int Answer(int plus) {
  return 42 + plus;
}

TEST_F(ModuleUnloadTest, AnExportWorksWhileAnyLoadHoldsTheModuleAndStopsTheProcessAfter) {
  winsim::RegisterModule("peer.dll", {winsim::Export("Answer", &Answer)});
  HMODULE module = Load("peer.dll");
  ASSERT_EQ(Load("peer.dll"), module);
  auto answer = Entry<int (*)(int)>(module, "Answer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(1), 43);
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_EQ(answer(2), 44) << "one load still holds it";
  // Unregistered while loaded: the loaded module stays usable.
  winsim::UnregisterModule("peer.dll");
  EXPECT_EQ(answer(3), 45);
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_DEATH(answer(4), "Answer of peer.dll called after the module was unloaded");
}

TEST_F(ModuleUnloadTest, AnEntryTakenBeforeAnUnloadWorksAgainOnceTheModuleIsLoadedAgain) {
  winsim::RegisterModule("peer.dll", {winsim::Export("Answer", &Answer)});
  HMODULE module = Load("peer.dll");
  auto answer = Entry<int (*)(int)>(module, "Answer");
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_DEATH(answer(0), "Answer of peer.dll called after the module was unloaded");
  HMODULE again = Load("peer.dll");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(answer(0), 42);
  ASSERT_TRUE(FreeLibrary(again));
}

TEST_F(ModuleUnloadTest, TheMonitorTableDiesWithTheMonitor) {
  simpeers::InstallPortMonitor(simpeers::PortMonitor::kVidirav);
  HMODULE module = Load("vidirav.dll");
  ASSERT_NE(module, nullptr);
  auto initialize =
      Entry<BOOL(WINAPI*)(LPSTR, tlmpu::MonitorFunctionTable*)>(module, "InitializeMonitorEx");
  tlmpu::MonitorFunctionTable table{};
  ASSERT_TRUE(initialize(nullptr, &table));
  auto closePort = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(table.slot[7]);
  EXPECT_FALSE(closePort(nullptr)) << "a handle it never gave out";
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_DEATH(closePort(nullptr), "ClosePort of vidirav.dll called after the module was unloaded");
  EXPECT_DEATH(initialize(nullptr, &table), "InitializeMonitorEx of vidirav.dll called after");
}

TEST_F(ModuleUnloadTest, TheNetworkInterfaceTableDiesWithTheLibrary) {
  simpeers::InstallNetworkLibrary();
  HMODULE module = Load(simpeers::kNetworkLibraryFile);
  ASSERT_NE(module, nullptr);
  auto initialize = Entry<tlmpu::InitializeVknpapFn>(module, "InitializeVKNPAP");
  auto uninitialize = Entry<tlmpu::UninitializeVknpapFn>(module, "UninitializeVKNPAP");
  tlmpu::NetworkPortInterface* table = initialize(nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->resetPort(nullptr), simpeers::kNetworkBadHandle);
  EXPECT_EQ(uninitialize(), 0u);
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_DEATH(table->resetPort(nullptr),
               "resetPort of TLMNPPM.DLL called after the module was unloaded");
}

}  // namespace
