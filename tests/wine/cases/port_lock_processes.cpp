// The port lock between two Wine processes, on Wine's own named objects:
// what another process holds refuses the port at once, and what this
// process's failed opens leave behind is nothing.
#include <string>

#include "runner/child_process.h"
#include "runner/wine_objects.h"
#include "runner/wine_runner.h"
#include "tlmpu/tlmpu.h"

namespace {

uint32_t OpenError(const char* port, uint32_t flags) {
  SetLastError(0);
  PortHandle* handle = puOpenPort(port, flags);
  if (handle != nullptr) {
    puClose(handle);
    return 0;
  }
  return GetLastError();
}

std::string UsbWordsOnly(unsigned usb0) {
  wine_test::PortTableWords words = {};
  words[wine_test::kFirstUsbWord] = usb0;
  return wine_test::FormatPortTable(words);
}

}  // namespace

WINE_CASE(MutexNameOfUsb001IsTheDocumentedOne, wine_test::kEveryVersion) {
  EXPECT_TEXT(wine_test::PortMutexName("USB001"),
              "Global\\objectfilemutex_tlmshare-USB001-0b98017c");
}

WINE_CASE(PortMutexOfAnotherProcessRefusesThePort, wine_test::kNtGenerations) {
  wine_test::ChildProcess child;
  REQUIRE_TRUE(child.Started());
  const std::string name = wine_test::PortMutexName("USB001");
  REQUIRE_TEXT(child.Ask("create-mutex " + name), "new");

  EXPECT_EQ(OpenError("USB001", 0), PU_ERR_PORT_IN_USE);
  // The refusal neither took nor disturbed the other process's mutex.
  EXPECT_TEXT(child.Ask("create-mutex " + name), "exists");
  EXPECT_EQ(OpenError("USB002", 0), PU_ERR_DEVICE_OPEN);  // other ports are free

  EXPECT_TEXT(child.Ask("close-mutexes"), "ok");
  EXPECT_EQ(OpenError("USB001", 0), PU_ERR_DEVICE_OPEN);
}

WINE_CASE(NetworkPortMutexOfAnotherProcessRefusesThePort, wine_test::kNtGenerations) {
  wine_test::ChildProcess child;
  REQUIRE_TRUE(child.Started());
  const std::string name = wine_test::PortMutexName("TLVKNP_printer-one");
  REQUIRE_TEXT(child.Ask("create-mutex " + name), "new");
  EXPECT_EQ(OpenError("TLVKNP_printer-one", PU_OPEN_ALLOW_NETWORK), PU_ERR_PORT_IN_USE);
  // Same first 8 characters, another checksum: another port.
  EXPECT_TRUE(OpenError("TLVKNP_printer-two", PU_OPEN_ALLOW_NETWORK) != PU_ERR_PORT_IN_USE);
  EXPECT_TEXT(child.Ask("close-mutexes"), "ok");
  EXPECT_TRUE(OpenError("TLVKNP_printer-one", PU_OPEN_ALLOW_NETWORK) != PU_ERR_PORT_IN_USE);
}

WINE_CASE(TableBitOfAnotherProcessRefusesTheUsbPort, wine_test::kNtGenerations) {
  wine_test::ChildProcess child;
  REQUIRE_TRUE(child.Started());
  REQUIRE_TEXT(child.Ask("create-table"), "new");
  REQUIRE_TEXT(child.Ask("set-bit 3 1"), "ok");  // USB001 held by a process gone astray

  EXPECT_EQ(OpenError("USB001", 0), PU_ERR_PORT_IN_USE);
  // The failed opens of USB002 took its bit and gave it back in the shared
  // table the other process sees; USB001's bit stayed as it was.
  EXPECT_EQ(OpenError("USB002", 0), PU_ERR_DEVICE_OPEN);
  EXPECT_TEXT(child.Ask("table"), UsbWordsOnly(0x2));
  // The port mutex of the refused open was closed again.
  EXPECT_TRUE(!wine_test::MutexExists(wine_test::PortMutexName("USB001").c_str()));

  // With the table gone, so is the stale bit.
  EXPECT_TEXT(child.Ask("close-tables"), "ok");
  EXPECT_EQ(OpenError("USB001", 0), PU_ERR_DEVICE_OPEN);
}

WINE_CASE(AbandonedShareGuardCountsAsTaken, wine_test::kNtGenerations) {
  // A process that died inside the guarded region leaves the guard
  // abandoned; the next lock gets it and goes on instead of hanging.
  HANDLE keepAlive = CreateMutexA(nullptr, FALSE, wine_test::kShareGuardObjectName);
  REQUIRE_TRUE(keepAlive != nullptr);
  {
    wine_test::ChildProcess child;
    REQUIRE_TRUE(child.Started());
    EXPECT_TEXT(child.Ask(std::string("own-mutex ") + wine_test::kShareGuardObjectName), "exists");
    EXPECT_TRUE(child.Quit());
  }
  EXPECT_EQ(OpenError("USB001", 0), PU_ERR_DEVICE_OPEN);
  // The library left the guard free again.
  EXPECT_EQ(WaitForSingleObject(keepAlive, 0), WAIT_OBJECT_0);
  ReleaseMutex(keepAlive);
  CloseHandle(keepAlive);
}
