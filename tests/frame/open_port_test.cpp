// puOpenPort refusals on the simulated machine, and what they leave behind.
#include <gtest/gtest.h>

#include "frame/handle_lifetime.h"
#include "base/port_handle.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using tlmpu_test::CallLogTest;

// Shared by two tests: one passes the three version numbers straight to the derivation, the other
// installs them on the simulated machine.
struct VersionCase {
  const char* system;
  uint32_t major, minor, platformId;
  int32_t generation;  // 0: no known generation
};

// The last rows fix the edges of the rules. Major 6 gives PU_PLATFORM_XP even on platform 1, while
// 5.1 on that platform gives 0, so minor 1 under major 5 counts only on the NT platform.
const VersionCase kVersions[] = {
    {"Windows 95", 4, 0, VER_PLATFORM_WIN32_WINDOWS, PU_PLATFORM_9X},
    {"Windows 98", 4, 10, VER_PLATFORM_WIN32_WINDOWS, PU_PLATFORM_9X},
    {"Windows Me", 4, 90, VER_PLATFORM_WIN32_WINDOWS, PU_PLATFORM_9X},
    {"Windows NT 4.0", 4, 0, VER_PLATFORM_WIN32_NT, 0},
    {"Windows NT 3.51", 3, 51, VER_PLATFORM_WIN32_NT, 0},
    {"Windows 2000", 5, 0, VER_PLATFORM_WIN32_NT, PU_PLATFORM_2000},
    {"Windows XP", 5, 1, VER_PLATFORM_WIN32_NT, PU_PLATFORM_XP},
    {"Windows Server 2003", 5, 2, VER_PLATFORM_WIN32_NT, PU_PLATFORM_XP},
    {"Windows Vista", 6, 0, VER_PLATFORM_WIN32_NT, PU_PLATFORM_XP},
    {"major above 5 on platform 1", 6, 0, VER_PLATFORM_WIN32_WINDOWS, PU_PLATFORM_XP},
    {"Win32s", 3, 10, VER_PLATFORM_WIN32s, 0},
    {"major 5, minor 0 on platform 1", 5, 0, VER_PLATFORM_WIN32_WINDOWS, 0},
    {"major 5, minor 1 on platform 1", 5, 1, VER_PLATFORM_WIN32_WINDOWS, 0},
};

TEST(PlatformGeneration, DerivedFromVersionFirstMatchWins) {
  for (const auto& c : kVersions) {
    SCOPED_TRACE(c.system);
    EXPECT_EQ(tlmpu::DerivePlatformGeneration(c.major, c.minor, c.platformId), c.generation);
  }
}

class OpenPortTest : public CallLogTest {};

TEST_F(OpenPortTest, HandleCreationOnEverySystem) {
  // The machine is not reset between rows, so each handle must be fully released before the next
  // row's counts can hold.
  for (const auto& c : kVersions) {
    SCOPED_TRACE(c.system);
    winsim::SetVersion(c.major, c.minor, c.platformId);
    PortHandle* handle = tlmpu::CreatePortHandle(0x30);
    if (c.generation == 0) {
      EXPECT_EQ(handle, nullptr);
      EXPECT_EQ(GetLastError(), PU_ERR_UNSUPPORTED_PLATFORM);
      ExpectNothingLeftBehind();
      // A refused system has no handle to inspect, so the field checks below are skipped.
      continue;
    }
    // Fatal, because the lines below dereference the handle; a null here ends the test with the
    // remaining rows unrun.
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->signature, 0x564B5055u);
    EXPECT_EQ(handle->version, 342u);
    EXPECT_EQ(handle->platformGeneration, c.generation);
    EXPECT_EQ(handle->openFlags, 0x30u);
    // Creating the handle opens no port yet, and the unopened state is INVALID_HANDLE_VALUE, not
    // null.
    EXPECT_EQ(handle->transportHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(handle->firstClose, 1u);
    EXPECT_EQ(handle->lastError, 0u);
    // The device services are bound on the 2000 and XP generations only. For Windows 98 both
    // pointers must be null and both load counts 0; for Windows XP both are set and each count is
    // 1.
    bool bound = c.generation != PU_PLATFORM_9X;
    EXPECT_EQ(handle->setupApiModule != nullptr, bound);
    EXPECT_EQ(handle->cancelIo != nullptr, bound);
    // This count has to fall again when a handle is destroyed: Windows 2000 and Windows XP run one
    // after the other and each expects exactly 1.
    EXPECT_EQ(winsim::ModuleLoadCount("SETUPAPI.DLL"), bound ? 1 : 0);
    EXPECT_EQ(winsim::ModuleLoadCount("KERNEL32.DLL"), bound ? 1 : 0);
    tlmpu::DestroyPortHandle(handle);
    ExpectNothingLeftBehind();
  }
}

TEST_F(OpenPortTest, FailedVersionQueryGivesFailed) {
  winsim::FailEveryCall("GetVersionExA");
  EXPECT_EQ(puOpenPort("USB001", 0), nullptr);
  // A version that cannot be read gives PU_ERR_FAILED, unlike a version that is read but has no
  // generation, which gives PU_ERR_UNSUPPORTED_PLATFORM.
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  winsim::ClearFault("GetVersionExA");
  ExpectNothingLeftBehind();
}

TEST_F(OpenPortTest, NullNameRefusedBeforeAnything) {
  EXPECT_EQ(puOpenPort(nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  // Stricter than a leak check: a block allocated and freed again would still count, so the name
  // must be tested before the handle is created.
  EXPECT_EQ(winsim::HeapAllocations(), 0u);
  EXPECT_EQ(winsim::CallCount("GetVersionExA"), 0u);
}

struct RefusalCase {
  const char* system;
  uint32_t major, minor, platformId;
  const char* portName;
  uint32_t flags;
  uint32_t code;
};

TEST_F(OpenPortTest, PortKindRefusals) {
  // The NT 4.0 row shows the order of checks: USB001 there is refused for its platform, not its
  // port kind. The flagged LPT1 row shows that PU_OPEN_ALLOW_NETWORK does not admit that port.
  const RefusalCase cases[] = {
      {"95/98/Me", 4, 10, VER_PLATFORM_WIN32_WINDOWS, "LPT1", 0, PU_ERR_UNSUPPORTED_PORT},
      {"2000", 5, 0, VER_PLATFORM_WIN32_NT, "LPT1", 0, PU_ERR_UNSUPPORTED_PORT},
      {"XP", 5, 1, VER_PLATFORM_WIN32_NT, "LPT1", 0, PU_ERR_UNSUPPORTED_PORT},
      {"XP", 5, 1, VER_PLATFORM_WIN32_NT, "LPT1", PU_OPEN_ALLOW_NETWORK, PU_ERR_UNSUPPORTED_PORT},
      {"2000", 5, 0, VER_PLATFORM_WIN32_NT, "TLVKNP_A", 0, PU_ERR_UNSUPPORTED_PORT},
      {"XP", 5, 1, VER_PLATFORM_WIN32_NT, "TLVKNP_A", 0, PU_ERR_UNSUPPORTED_PORT},
      {"XP", 5, 1, VER_PLATFORM_WIN32_NT, "USBPRN01", 0, PU_ERR_UNSUPPORTED_PORT},
      {"95/98/Me", 4, 10, VER_PLATFORM_WIN32_WINDOWS, "USB001", 0, PU_ERR_UNSUPPORTED_PORT},
      {"95/98/Me", 4, 10, VER_PLATFORM_WIN32_WINDOWS, "TLVKNP_A", PU_OPEN_ALLOW_NETWORK,
       PU_ERR_UNSUPPORTED_PORT},
      {"NT 4.0", 4, 0, VER_PLATFORM_WIN32_NT, "USB001", 0, PU_ERR_UNSUPPORTED_PLATFORM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.system) + " " + c.portName);
    winsim::SetVersion(c.major, c.minor, c.platformId);
    // Neighbouring rows expect the same code, so one left over from the row before would otherwise
    // pass for this row's answer.
    SetLastError(0);
    EXPECT_EQ(puOpenPort(c.portName, c.flags), nullptr);
    EXPECT_EQ(GetLastError(), c.code);
    ExpectNothingLeftBehind();
  }
}

TEST_F(OpenPortTest, MissingDeviceServiceEntryPointGivesFailed) {
  const std::pair<const char*, const char*> entries[] = {
      {"SETUPAPI.DLL", "SetupDiGetClassDevsA"},
      {"SETUPAPI.DLL", "SetupDiEnumDeviceInterfaces"},
      {"SETUPAPI.DLL", "SetupDiDestroyDeviceInfoList"},
      {"SETUPAPI.DLL", "SetupDiOpenDeviceInterfaceRegKey"},
      {"SETUPAPI.DLL", "SetupDiGetDeviceInterfaceDetailA"},
      {"KERNEL32.DLL", "CancelIo"},
  };
  for (const auto& [module, entry] : entries) {
    SCOPED_TRACE(entry);
    // Restores the export removed in the previous round, so exactly one is missing each time. No
    // version is set afterwards, so the test depends on the default system being one that binds
    // the device services.
    winsim::ResetMachine();
    winsim::RemoveModuleExport(module, entry);
    EXPECT_EQ(puOpenPort("USB001", 0), nullptr);
    EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
    // The module itself is still present and can be loaded before the lookup fails, so that load
    // has to be undone.
    EXPECT_EQ(winsim::TotalModuleLoads(), 0);
    ExpectNothingLeftBehind();
  }
}

TEST_F(OpenPortTest, MissingDeviceServiceModuleGivesFailed) {
  for (const char* module : {"SETUPAPI.DLL", "KERNEL32.DLL"}) {
    SCOPED_TRACE(module);
    winsim::ResetMachine();
    winsim::UnregisterModule(module);
    EXPECT_EQ(puOpenPort("USB001", 0), nullptr);
    EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
    ExpectNothingLeftBehind();
  }
}

// Fails the first allocation, then the second, and so on, until an open
// runs without an injected fault; every run must leave nothing behind.
TEST_F(OpenPortTest, EveryAllocationFailureIsCleanAndReportsNoMemory) {
  // There is no upper bound; the loop ends at the first n beyond the number of allocations. If an
  // open made six, runs 1 to 6 would be faulted and run 7 would break out.
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    winsim::ResetMachine();
    winsim::FailNthAllocation(n);
    PortHandle* handle = puOpenPort("USB001", 0);
    // Holds for the last, unfaulted run too: this machine has no port that USB001 could open.
    ASSERT_EQ(handle, nullptr);
    // The failed attempt must be counted as well, or a fault on the very last allocation would
    // look as if it had not fired.
    bool injected = winsim::HeapAllocations() >= n;
    ExpectNothingLeftBehind();
    if (!injected) {
      winsim::FailNthAllocation(0);  // it never fired: still armed
      break;
    }
    // The handle, the two system-directory paths of the device services and
    // the port name copy come first; later allocations belong to the
    // transport, which reports its own codes.
    const uint32_t kFirstCodes[] = {PU_ERR_NO_MEMORY, PU_ERR_FAILED, PU_ERR_FAILED,
                                    PU_ERR_NO_MEMORY};
    if (n <= 4) {
      // The last error is read after the leak check, so the helpers called in between must not
      // change it. With n = 2 the index is 1, a system-directory path, and the code is
      // PU_ERR_FAILED.
      EXPECT_EQ(GetLastError(), kFirstCodes[n - 1]);
    }
  }
}

TEST_F(OpenPortTest, CloseOfNullHandle) {
  EXPECT_EQ(puClose(nullptr), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
}

}  // namespace
