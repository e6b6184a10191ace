// Network ports end to end on generations 2 and 4: tlmpu.dll loads the
// network port library peer TLMNPPM.DLL from Wine's system directory, which
// reaches its printer in tlmpu_wine_printer.exe over loopback TCP.
#include <cstring>
#include <string>

#include "runner/child_process.h"
#include "runner/network_printers.h"
#include "runner/wine_objects.h"
#include "runner/wine_runner.h"
#include "tlmpu/tlmpu.h"

namespace {

using wine_test::CurrentVersion;
using wine_test::NetworkDeviceId;

// The NT generations refuse a TLVKNP_ name unless PU_OPEN_ALLOW_NETWORK is given, hence the flag
// in each open of this port below.
const char* const kPort = "TLVKNP_printer-one";

// GetModuleHandleA takes no reference, so asking does not keep the library loaded and cannot spoil
// the later check that it is gone.
bool NetworkLibraryLoaded() {
  return GetModuleHandleA("TLMNPPM.DLL") != nullptr;
}

std::string DeviceIdOf(PortHandle* handle) {
  uint8_t buffer[512];
  uint32_t count = 0;
  if (!puDeviceID(handle, buffer, sizeof buffer, &count))
    return "<failed>";
  return std::string(reinterpret_cast<char*>(buffer), count);
}

}  // namespace

// Follows one handle from open to close and then checks that nothing outlives it: no connection,
// no loaded port library, no port mutex.
WINE_CASE(NetworkPortEndToEnd, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10")));

  PortHandle* handle = puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK);
  REQUIRE_TRUE(handle != nullptr);
  EXPECT_TRUE(NetworkLibraryLoaded());
  EXPECT_EQ(printers.Connections(1), 1);
  EXPECT_TEXT(DeviceIdOf(handle), NetworkDeviceId("10"));

  uint32_t count = 0;
  const char hello[] = "hello printer";
  // 13 is the text without its terminating zero; the array itself has 14 bytes.
  EXPECT_EQ(puWrite(handle, reinterpret_cast<const uint8_t*>(hello), 13, &count, 1000), 1);
  EXPECT_EQ(count, 13);
  EXPECT_TEXT(printers.Received(kPort), std::string(hello));

  REQUIRE_TRUE(printers.QueueReply(kPort, "reply bytes"));
  uint8_t buffer[64];
  // Filled with a nonzero byte, so the zero found at buffer[count], index 11 for "reply bytes",
  // must have been written by puRead.
  std::memset(buffer, 0xA5, sizeof buffer);
  EXPECT_EQ(puRead(handle, buffer, sizeof buffer, &count, 1000), 1);
  EXPECT_TEXT(std::string(reinterpret_cast<char*>(buffer), count), "reply bytes");
  EXPECT_EQ(buffer[count], 0);  // zero-filled past the bytes read

  // No port status on network ports.
  SetLastError(0);
  EXPECT_EQ(puGetStatus(handle, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(GetLastError(), PU_ERR_UNSUPPORTED_PORT);

  EXPECT_EQ(puClose(handle), 1);
  EXPECT_EQ(printers.Connections(0), 0);
  EXPECT_TRUE(!NetworkLibraryLoaded());  // unbound and unloaded with the handle
  // A named mutex lives as long as some handle to it is open, so its absence shows that the
  // library closed its own.
  EXPECT_TRUE(!wine_test::MutexExists(wine_test::PortMutexName(kPort).c_str()));
}

// A short write counts as success. A caller must look at count and offer the rest again: 10000
// bytes would take writes of 4096, 4096 and 1808.
WINE_CASE(NetworkWriteHandsAtMost4096Bytes, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("")));
  PortHandle* handle = puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK);
  REQUIRE_TRUE(handle != nullptr);
  std::string data(10000, 'x');
  uint32_t count = 0;
  EXPECT_EQ(puWrite(handle, reinterpret_cast<const uint8_t*>(data.data()), 10000, &count, 1000), 1);
  EXPECT_EQ(count, 4096);
  EXPECT_EQ(printers.Received(kPort).size(), 4096);
  puClose(handle);
}

// Without PU_OPEN_NO_VENDOR_RESET the outcome of puInputPrime depends on the Windows version; with
// it, both generations reach the network reset.
WINE_CASE(NetworkResetByGeneration, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("")));

  PortHandle* handle = puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK);
  REQUIRE_TRUE(handle != nullptr);
  SetLastError(0);
  if (CurrentVersion().generation == PU_PLATFORM_XP) {
    EXPECT_EQ(puInputPrime(handle), 1);  // USB first, then the network reset
    EXPECT_EQ(printers.SoftResets(kPort), 1);
  } else {
    // Windows 2000 resets USB ports by vendor request unless told otherwise.
    EXPECT_EQ(puInputPrime(handle), 0);
    EXPECT_EQ(GetLastError(), PU_ERR_UNSUPPORTED_PORT);
    EXPECT_EQ(printers.SoftResets(kPort), 0);
  }
  puClose(handle);

  handle = puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK | PU_OPEN_NO_VENDOR_RESET);
  REQUIRE_TRUE(handle != nullptr);
  // The printer's counter carries over from the first handle: 1 on XP, 0 on Windows 2000.
  // Comparing with the value before the call lets one check serve both.
  int before = printers.SoftResets(kPort);
  EXPECT_EQ(puInputPrime(handle), 1);
  EXPECT_EQ(printers.SoftResets(kPort), before + 1);
  puClose(handle);
}

// With PU_OPEN_CHECK_STATUS the state in the device ID decides whether the open succeeds. Each row
// attaches the same port again with another state.
WINE_CASE(NetworkOpenChecksStatusWhenAsked, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  const uint32_t flags = PU_OPEN_ALLOW_NETWORK | PU_OPEN_CHECK_STATUS;
  struct Row {
    const char* state;
    uint32_t error;  // 0: opens
  };
  // A refusal comes in two kinds: some states are reported as a busy printer, while an empty state
  // or "40" gives the general failure.
  const Row rows[] = {
      {"10", 0},
      {"20", 0},
      {"19", PU_ERR_PRINTER_BUSY},
      {"11", PU_ERR_PRINTER_BUSY},
      {"30", PU_ERR_PRINTER_BUSY},
      {"", PU_ERR_FAILED},
      {"40", PU_ERR_FAILED},
  };
  for (const Row& row : rows) {
    REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId(row.state)));
    SetLastError(0);
    PortHandle* handle = puOpenPort(kPort, flags);
    if (row.error == 0) {
      if (EXPECT_TRUE(handle != nullptr))
        puClose(handle);
    } else {
      EXPECT_TRUE(handle == nullptr);
      EXPECT_EQ(GetLastError(), row.error);
    }
    // Checked for opened and refused rows alike, because a refused open must also drop its
    // connection and unload the port library.
    if (!EXPECT_EQ(printers.Connections(0), 0))
      wine_test::Note(std::string("STA:") + row.state);
    EXPECT_TRUE(!NetworkLibraryLoaded());
  }
  // Without the flag the status is not looked at.
  PortHandle* handle = puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK);
  // The last row left the printer in state "40", which the loop has just seen refused. This open
  // can succeed only because the status is not checked.
  EXPECT_TRUE(handle != nullptr);
  puClose(handle);
}

WINE_CASE(NetworkPortWithoutPrinterFailsCleanly, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  SetLastError(0);
  EXPECT_TRUE(puOpenPort("TLVKNP_nobody", PU_OPEN_ALLOW_NETWORK) == nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  EXPECT_TRUE(!NetworkLibraryLoaded());
  // A mutex left behind would make the next open of this name fail as in use instead of reporting
  // the real cause.
  EXPECT_TRUE(!wine_test::MutexExists(wine_test::PortMutexName("TLVKNP_nobody").c_str()));
}

// The port lock is tested in both directions: first this process holds the port and the child is
// refused, then the child holds it and this process is refused.
WINE_CASE(TwoProcessesShareOneNetworkPrinterOneAtATime, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10")));
  wine_test::ChildProcess child;  // started after the printers: it inherits their address
  REQUIRE_TRUE(child.Started());
  const std::string open = std::string("open ") + kPort + " 4";

  PortHandle* handle = puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK);
  REQUIRE_TRUE(handle != nullptr);
  DWORD start = GetTickCount();
  EXPECT_TEXT(child.Ask(open), "failed 0x20070001");
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32.
  EXPECT_TRUE(GetTickCount() - start < 5000);  // refused at once
  // Still the one connection of this process; the refused child added none.
  EXPECT_EQ(printers.Connections(1), 1);
  puClose(handle);

  EXPECT_TEXT(child.Ask(open), "ok");
  EXPECT_EQ(printers.Connections(1), 1);  // the child's, to the same printer
  SetLastError(0);
  EXPECT_TRUE(puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK) == nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_PORT_IN_USE);

  // The child ends without closing: the system closes its mutex handle and
  // the port is free again.
  EXPECT_TRUE(child.Quit());
  handle = puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK);
  EXPECT_TRUE(handle != nullptr);
  puClose(handle);
}

// The same request is made of a printer that announces IVEC and of one that does not, and the
// caller must see no difference in the answer.
WINE_CASE(ZuzaStatusOnNetworkPrinters, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  struct Row {
    const char* engine;
    bool ivec;  // the device ID announces IVEC: the request goes inside a job
  };
  for (const Row& row : {Row{"ivec", true}, Row{"zuza", false}}) {
    REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10", row.ivec)));
    REQUIRE_TRUE(printers.SetEngine(kPort, row.engine));
    REQUIRE_TRUE(printers.SetField(kPort, "MID", std::string("NET-") + row.engine));
    PortHandle* handle = puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK | PU_OPEN_CHECK_STATUS);
    REQUIRE_TRUE(handle != nullptr);
    char value[64];
    uint32_t length = 0;
    SetLastError(0);
    if (!EXPECT_EQ(pulowGetZUZA(handle, "MID", value, sizeof value, &length), 1))
      wine_test::Note(std::string(row.engine) + ": error " + std::to_string(GetLastError()));
    EXPECT_TEXT(std::string(value, length), std::string("NET-") + row.engine);
    // puGetMID must give the same text as asking for the field "MID" by name.
    EXPECT_EQ(puGetMID(handle, value, sizeof value, &length), 1);
    EXPECT_TEXT(std::string(value, length), std::string("NET-") + row.engine);
    puClose(handle);
  }
}

// An IVEC printer that answers each request late: a read that brings
// nothing is "not yet", so the job runs to its end. 50 ms is within the
// peer's own wait for bytes on a read; 250 ms is beyond it.
WINE_CASE(IvecStatusFromALateNetworkPrinter, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10", true)));
  REQUIRE_TRUE(printers.SetEngine(kPort, "ivec"));
  REQUIRE_TRUE(printers.SetField(kPort, "MID", "NET-late"));
  for (uint32_t lateMs : {50u, 250u}) {
    REQUIRE_TRUE(printers.SetLatency(kPort, "ivec", lateMs));
    PortHandle* handle = puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK);
    REQUIRE_TRUE(handle != nullptr);
    char value[64];
    uint32_t length = 0;
    SetLastError(0);
    if (!EXPECT_EQ(pulowGetZUZA(handle, "MID", value, sizeof value, &length), 1))
      wine_test::Note(std::to_string(lateMs) + " ms late: error " + std::to_string(GetLastError()));
    EXPECT_TEXT(std::string(value, length), "NET-late");
    EXPECT_EQ(puClose(handle), 1);
  }
}

WINE_CASE(VklCommandFramedToTheNetworkPrinter, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10")));
  PortHandle* handle = puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK);
  REQUIRE_TRUE(handle != nullptr);

  // ESC [ K, the count 2, 0x00, the VKL function byte, the start and end lines.
  const std::string start("\x1b[K\x02\x00\x00\x1fVKLSTART\n", 16);
  EXPECT_EQ(pulowSendVKL(handle, "@EJL INFO\r\n"), 1);
  // The 16 bytes of start include two zeros, so its length is spelled out; taken as a plain C
  // string it would end after 4 bytes. The whole frame is 16 + 11 + 7 = 34 bytes.
  EXPECT_TEXT(printers.Received(kPort), start + "@EJL INFO\r\nVKLEND\n");

  // A text the 4096-byte frame cannot hold never reaches the printer.
  SetLastError(0);
  // One byte too many: 16 for the start, 4074 of text and 7 for the end line make 4097.
  EXPECT_EQ(pulowSendVKL(handle, std::string(4074, 'k').c_str()), 0);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  // Still the 34 bytes of the first command (18 is its text plus the end line), so no part of the
  // refused one was sent.
  EXPECT_EQ(printers.Received(kPort).size(), start.size() + 18);
  puClose(handle);
}
