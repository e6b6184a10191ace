// Which port names each Windows version opens, as the version that Wine
// reports decides it, and how the opens Wine cannot serve fail.
#include <string>

#include "runner/wine_objects.h"
#include "runner/wine_runner.h"
#include "tlmpu/tlmpu.h"

namespace {

using wine_test::CurrentVersion;

// Opens and expects a refusal with `code`; closes a handle that came back.
void ExpectOpenFails(const char* port, uint32_t flags, uint32_t code) {
  SetLastError(0);
  PortHandle* handle = puOpenPort(port, flags);
  if (!EXPECT_TRUE(handle == nullptr)) {
    puClose(handle);
    wine_test::Note(std::string("opened ") + port);
    return;
  }
  if (!EXPECT_EQ(GetLastError(), code))
    wine_test::Note(std::string("port ") + port);
}

}  // namespace

WINE_CASE(WineReportsTheVersionTheRunAskedFor, wine_test::kEveryVersion) {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  REQUIRE_TRUE(GetVersionExA(&version));
  EXPECT_EQ(version.dwMajorVersion, CurrentVersion().major);
  EXPECT_EQ(version.dwMinorVersion, CurrentVersion().minor);
  EXPECT_EQ(version.dwPlatformId, CurrentVersion().platformId);
}

WINE_CASE(NullPortNameIsRefusedFirst, wine_test::kEveryVersion) {
  ExpectOpenFails(nullptr, 0, PU_ERR_INVALID_ARGUMENT);
}

WINE_CASE(RefusedVersionOpensNothing, wine_test::kRefused) {
  const char* const ports[] = {"USB001", "USBPRN01", "QSUSBPRN07", "TLVKNP_A", "LPT1"};
  for (const char* port : ports) {
    ExpectOpenFails(port, 0, PU_ERR_UNSUPPORTED_PLATFORM);
    ExpectOpenFails(port, PU_OPEN_ALLOW_NETWORK, PU_ERR_UNSUPPORTED_PLATFORM);
  }
}

WINE_CASE(Generation1RefusesClassDriverAndNetworkNames, wine_test::kGeneration1) {
  ExpectOpenFails("USB001", 0, PU_ERR_UNSUPPORTED_PORT);
  ExpectOpenFails("TLVKNP_A", PU_OPEN_ALLOW_NETWORK, PU_ERR_UNSUPPORTED_PORT);
  ExpectOpenFails("LPT1", 0, PU_ERR_UNSUPPORTED_PORT);
}

WINE_CASE(NtGenerationsRefuseMonitorNamesAndUnflaggedNetwork, wine_test::kNtGenerations) {
  ExpectOpenFails("USBPRN01", 0, PU_ERR_UNSUPPORTED_PORT);
  ExpectOpenFails("QSUSBPRN07", 0, PU_ERR_UNSUPPORTED_PORT);
  ExpectOpenFails("TLVKNP_A", 0, PU_ERR_UNSUPPORTED_PORT);
  ExpectOpenFails("LPT1", PU_OPEN_ALLOW_NETWORK, PU_ERR_UNSUPPORTED_PORT);
}

WINE_CASE(UsbPortWithoutPrinterFailsCleanly, wine_test::kNtGenerations) {
  // Wine has no USB printer device interfaces: the lock is taken, the device
  // path is not found, and the lock is given back.
  ExpectOpenFails("USB001", 0, PU_ERR_DEVICE_OPEN);
  EXPECT_TRUE(!wine_test::MutexExists(wine_test::PortMutexName("USB001").c_str()));
  wine_test::PortTableWords table;
  EXPECT_EQ(wine_test::ReadPortTable(table), ERROR_FILE_NOT_FOUND);  // no holder keeps it
  // Nothing was left held: the same open fails the same way, not as in use.
  ExpectOpenFails("USB001", 0, PU_ERR_DEVICE_OPEN);
  ExpectOpenFails("USB127", 0, PU_ERR_DEVICE_OPEN);
}
