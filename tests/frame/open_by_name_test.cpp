// puOpen and puOpenW: the printer's port from the simulated print spooler,
// the attribute checks, and what every path leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "frame/printer_lookup.h"
#include "frame/handle_lifetime.h"
#include "base/port_handle.h"
#include "peers/port_monitors.h"
#include "printer/usb_printer.h"
#include "support/handle_fixture.h"
#include "support/spooler_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu_test;

constexpr uint32_t kBidi = PRINTER_ATTRIBUTE_ENABLE_BIDI;
constexpr uint32_t kOffline = PRINTER_ATTRIBUTE_WORK_OFFLINE;
constexpr uint32_t kLocal = PRINTER_ATTRIBUTE_LOCAL;

// What a caller's handle holds after the open, with pointers read through.
struct HandleContents {
  uint32_t signature, version, openFlags, lastError;
  int32_t generation;
  std::string portName;
  // Reduced to yes or no because the handle values themselves may differ between two opens.
  bool transportClosed, portLocked;
  std::string printerName, printerPort, driverName;
  DWORD attributes, status, priority;
  // Compares member by member, and strings by content, so two handles holding equal text at
  // different addresses compare equal.
  bool operator==(const HandleContents&) const = default;
};

// Needs an opened handle: printerInfo is dereferenced and the names are built into std::string,
// neither of which allows null. The strings are copies, so the result stays usable after the
// handle is closed.
HandleContents ContentsOf(const PortHandle* handle) {
  // The block is read in its 8-bit form for handles from puOpenW as well.
  const auto* info = static_cast<const PRINTER_INFO_2A*>(handle->printerInfo);
  return {handle->signature,
          handle->version,
          handle->openFlags,
          handle->lastError,
          handle->platformGeneration,
          handle->portName,
          handle->transportHandle == INVALID_HANDLE_VALUE,
          handle->portMutex != nullptr,
          info->pPrinterName,
          info->pPortName,
          info->pDriverName,
          info->Attributes,
          info->Status,
          info->Priority};
}

class OpenByNameTest : public WithCallLog<SpoolerMachineTest> {
 protected:
  // A failed open: null, the code as the thread's last error, nothing left.
  void ExpectRefused(PortHandle* handle, uint32_t code) {
    EXPECT_EQ(handle, nullptr);
    // Checked before the puClose below can change the thread's last error. For the same reason
    // callers must not put other calls between the open and this helper.
    EXPECT_EQ(GetLastError(), code) << std::hex << GetLastError();
    // Reached when an open that should fail succeeds. Closing it keeps that mistake from also
    // showing up as a leak or a held port.
    if (handle != nullptr)
      puClose(handle);
    ExpectNothingLeftBehind();
  }
};

TEST_F(OpenByNameTest, OpenAndOpenWGiveTheSameHandleContents) {
  for (System system : {System::k2000, System::kXp}) {
    winsim::ResetMachine();
    UseSystem(system);
    simprinter::AttachUsbPrinter(1);
    AddPrinter("Talvo Kx450", "USB001", kLocal | kBidi);
    // The extra bit 0x100 checks that openFlags hands back the caller's whole value.
    const uint32_t flags = PU_OPEN_NO_VENDOR_RESET | 0x100;

    PortHandle* narrow = puOpen("Talvo Kx450", flags);
    ASSERT_NE(narrow, nullptr) << std::hex << GetLastError();
    // Taken before narrow is closed, because it is compared with the second handle later.
    HandleContents byName = ContentsOf(narrow);
    EXPECT_EQ(byName.portName, "USB001");
    EXPECT_EQ(byName.printerPort, "USB001");
    EXPECT_EQ(byName.openFlags, flags);
    EXPECT_TRUE(byName.portLocked);
    EXPECT_EQ(winsim::OpenPrinterHandles(), 0u) << "the printer is closed once the port is known";
    EXPECT_EQ(puClose(narrow), 1u);

    PortHandle* wide = puOpenW(u"Talvo Kx450", flags);
    ASSERT_NE(wide, nullptr) << std::hex << GetLastError();
    EXPECT_EQ(ContentsOf(wide), byName);
    EXPECT_EQ(puClose(wide), 1u);
    // The counts run from the reset at the top of the loop and so cover both opens, each of which
    // opens the printer through its own entry point.
    EXPECT_EQ(winsim::CallCount("OpenPrinterA"), 1u);
    EXPECT_EQ(winsim::CallCount("OpenPrinterW"), 1u);
    EXPECT_EQ(winsim::CallCount("GetPrinterA 2,0"), 2u) << "the 8-bit query serves both";
    ExpectNothingLeftBehind();
  }
}

TEST_F(OpenByNameTest, WideNamesReachPrintersTheCodePageCannotName) {
  simprinter::AttachUsbPrinter(2);
  // The bytes are UTF-8 for U+6253 and U+5370, the same two characters the wide literal below
  // spells with escapes.
  AddPrinter("\xE6\x89\x93\xE5\x8D\xB0 Kx450", "USB002");  // two characters beyond Latin-1
  PortHandle* handle = puOpenW(u"\u6253\u5370 Kx450", 0);
  ASSERT_NE(handle, nullptr) << std::hex << GetLastError();
  EXPECT_STREQ(handle->portName, "USB002");
  EXPECT_EQ(puClose(handle), 1u);
  ExpectRefused(puOpen("?? Kx450", 0), PU_ERR_FAILED);
}

TEST_F(OpenByNameTest, PortFieldsOfKindsNotServedAreRefused) {
  struct Case {
    const char* port;
    uint32_t flags;
    uint32_t attributes;
    uint32_t code;
  };
  const Case cases[] = {
      // A USB-form name must end after its three characters.
      {"USB001,USB002", 0, kBidi, PU_ERR_UNSUPPORTED_PORT},
      {"USB001,LPT1:", 0, kBidi, PU_ERR_UNSUPPORTED_PORT},
      {"LPT1:", 0, kBidi, PU_ERR_UNSUPPORTED_PORT},
      {"USBPRN01", 0, kBidi, PU_ERR_UNSUPPORTED_PORT},
      {"", 0, kBidi, PU_ERR_UNSUPPORTED_PORT},
      // A network port without the flag is refused before any attribute is read...
      {"TLVKNP_A", 0, 0, PU_ERR_UNSUPPORTED_PORT},
      {"TLVKNP_A", 0, kOffline, PU_ERR_UNSUPPORTED_PORT},
      // ...and with it the attributes are examined.
      {"TLVKNP_A", PU_OPEN_ALLOW_NETWORK, 0, PU_ERR_BIDI_DISABLED},
      {"TLVKNP_A", PU_OPEN_ALLOW_NETWORK, kBidi | kOffline, PU_ERR_PRINTER_OFFLINE},
  };
  for (System system : {System::k2000, System::kXp}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.port) + " flags " + std::to_string(c.flags));
      winsim::ResetMachine();
      UseSystem(system);
      AddPrinter("Talvo Kx450", c.port, c.attributes);
      ExpectRefused(puOpen("Talvo Kx450", c.flags), c.code);
      // The port field can be read only with the printer open, so every refusal here happens after
      // OpenPrinterA and has to close it again.
      EXPECT_EQ(winsim::CallCount("ClosePrinter"), 1u);
      EXPECT_EQ(winsim::CallCount("CreateMutexA"), 0u) << "no port lock was taken";
    }
  }
}

TEST_F(OpenByNameTest, AttributeChecksOnGenerationsTwoAndFour) {
  struct Case {
    uint32_t attributes;
    uint32_t flags;
    uint32_t code;  // 0: opens
  };
  // The skip flag covers both checks: with it even attributes of 0 or an offline printer open.
  const Case cases[] = {
      {kLocal | kBidi, 0, 0},
      {kLocal, 0, PU_ERR_BIDI_DISABLED},
      {kLocal | kOffline, 0, PU_ERR_BIDI_DISABLED},  // bidi is tested first
      {kLocal | kBidi | kOffline, 0, PU_ERR_PRINTER_OFFLINE},
      {kLocal | kOffline, PU_OPEN_SKIP_PRINTER_CHECKS, 0},
      {kLocal | kBidi | kOffline, PU_OPEN_SKIP_PRINTER_CHECKS, 0},
      {0, PU_OPEN_SKIP_PRINTER_CHECKS, 0},
  };
  for (System system : {System::k2000, System::kXp}) {
    for (const auto& c : cases) {
      SCOPED_TRACE("attributes " + std::to_string(c.attributes) + " flags " +
                   std::to_string(c.flags));
      winsim::ResetMachine();
      UseSystem(system);
      // Needed by the rows that expect success, which go on to open USB001.
      simprinter::AttachUsbPrinter(1);
      AddPrinter("Talvo Kx450", "USB001", c.attributes);
      PortHandle* handle = puOpen("Talvo Kx450", c.flags);
      if (c.code != 0) {
        ExpectRefused(handle, c.code);
        continue;
      }
      ASSERT_NE(handle, nullptr) << std::hex << GetLastError();
      EXPECT_STREQ(handle->portName, "USB001");
      EXPECT_EQ(winsim::OpenPrinterHandles(), 0u);
      EXPECT_EQ(puClose(handle), 1u);
      ExpectNothingLeftBehind();
    }
  }
}

TEST_F(OpenByNameTest, GenerationOneNeverLooksAtTheAttributes) {
  simpeers::InstallPortMonitor(simpeers::PortMonitor::kVidirav);
  simpeers::AttachMonitorPrinter(simpeers::PortMonitor::kVidirav, "USBPRN01");
  UseSystem(System::k9x);
  AddPrinter("Talvo Kx100", "USBPRN01", kLocal | kOffline);  // bidi off and offline

  UniqueHandle handle(tlmpu::CreatePortHandle(0));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(tlmpu::LookUpPrinterPort(handle.get(), "Talvo Kx100", nullptr), 1u);
  EXPECT_STREQ(handle->portName, "USBPRN01");
  EXPECT_EQ(handle->lastError, 0u);
  handle.reset();

  // From there the export opens the port exactly as puOpenPort does.
  PortHandle* byName = puOpen("Talvo Kx100", 0);
  DWORD byNameError = GetLastError();
  if (byName != nullptr) {
    EXPECT_EQ(puClose(byName), 1u);
  }
  PortHandle* byPort = puOpenPort("USBPRN01", 0);
  DWORD byPortError = GetLastError();
  if (byPort != nullptr) {
    EXPECT_EQ(puClose(byPort), 1u);
  }
  EXPECT_EQ(byName != nullptr, byPort != nullptr);
  if (byName == nullptr) {
    EXPECT_EQ(byNameError, byPortError);
  }
  EXPECT_EQ(simpeers::OpenMonitorPorts(simpeers::PortMonitor::kVidirav), 0u);
  ExpectNothingLeftBehind();
}

TEST_F(OpenByNameTest, GenerationOneStillRefusesPortsItDoesNotServe) {
  UseSystem(System::k9x);
  // Attributes of 0 mean bidi is off, yet the expected code is the one for the port.
  AddPrinter("Talvo Kx450", "USB001", 0);
  ExpectRefused(puOpen("Talvo Kx450", 0), PU_ERR_UNSUPPORTED_PORT);
}

// The 95/98/Me family's spooler has no wide calls: puOpenW cannot open a
// printer there, while puOpen opens the same one.
TEST_F(OpenByNameTest, OpenWFailsOnGenerationOneWhoseSpoolerHasNoWideCalls) {
  UseSystem(System::k9x);
  simpeers::InstallPortMonitor(simpeers::PortMonitor::kVidirav);
  simpeers::AttachMonitorPrinter(simpeers::PortMonitor::kVidirav, "USBPRN01");
  AddPrinter("Talvo Kx100", "USBPRN01");
  ExpectRefused(puOpenW(u"Talvo Kx100", 0), PU_ERR_FAILED);
  EXPECT_EQ(winsim::CallCount("OpenPrinterW"), 1u);
  EXPECT_EQ(winsim::CallCount("GetPrinterA"), 0u);
  EXPECT_EQ(simpeers::OpenMonitorPorts(simpeers::PortMonitor::kVidirav), 0u);
  PortHandle* handle = puOpen("Talvo Kx100", 0);
  ASSERT_NE(handle, nullptr) << std::hex << GetLastError();
  EXPECT_EQ(puClose(handle), 1u);
  ExpectNothingLeftBehind();
}

// An 8-bit printer name is read in the machine's code page (Windows-1252),
// where 0x80 is the euro sign, and the port comes back in it.
TEST_F(OpenByNameTest, EightBitNamesAreInTheMachinesCodePage) {
  simprinter::AttachUsbPrinter(1);
  AddPrinter("Talvo \xE2\x82\xAC Kx450", "USB001");  // "Talvo € Kx450"
  PortHandle* handle = puOpen("Talvo \x80 Kx450", 0);
  ASSERT_NE(handle, nullptr) << std::hex << GetLastError();
  EXPECT_STREQ(ContentsOf(handle).printerName.c_str(), "Talvo \x80 Kx450");
  EXPECT_STREQ(handle->portName, "USB001");
  EXPECT_EQ(puClose(handle), 1u);
  ExpectNothingLeftBehind();
}

TEST_F(OpenByNameTest, SpoolerFailuresGiveFailedAndCloseThePrinter) {
  struct Case {
    const char* what;
    const char* entry;
    uint64_t nth;
    DWORD error;
  };
  // A look-up calls GetPrinterA twice, first for the size and then for the block, and nth picks
  // which one fails. Even a memory error from the spooler is reported as PU_ERR_FAILED, not
  // PU_ERR_NO_MEMORY.
  const Case cases[] = {
      {"printer does not open", "OpenPrinterA", 1, ERROR_ACCESS_DENIED},
      {"size query fails otherwise", "GetPrinterA", 1, ERROR_INVALID_HANDLE},
      {"size query fails with no memory", "GetPrinterA", 1, ERROR_NOT_ENOUGH_MEMORY},
      {"block cannot be fetched", "GetPrinterA", 2, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    winsim::ResetMachine();
    simprinter::AttachUsbPrinter(1);
    AddPrinter("Talvo Kx450", "USB001");
    ASSERT_TRUE(winsim::FailNthCall(c.entry, c.nth, c.error));
    ExpectRefused(puOpen("Talvo Kx450", 0), PU_ERR_FAILED);
    // Proves the planned fault caused the refusal and not something else in the setup.
    EXPECT_EQ(winsim::FaultsFired(c.entry), 1u);
    // If OpenPrinterA itself failed there is no printer handle, so ClosePrinter must not be
    // called.
    bool opened = std::string(c.entry) != "OpenPrinterA";
    EXPECT_EQ(winsim::CallCount("ClosePrinter"), opened ? 1u : 0u);
  }
  winsim::ResetMachine();
  ExpectRefused(puOpen("No Such Printer", 0), PU_ERR_FAILED);
  AddPrinter("Talvo Kx450", "USB001");
  ASSERT_TRUE(winsim::FailNthCall("OpenPrinterW", 1));
  ExpectRefused(puOpenW(u"Talvo Kx450", 0), PU_ERR_FAILED);
}

TEST_F(OpenByNameTest, AFailedPrinterCloseDoesNotFailTheOpen) {
  simprinter::AttachUsbPrinter(1);
  AddPrinter("Talvo Kx450", "USB001");
  ASSERT_TRUE(winsim::FailNthCall("ClosePrinter", 1));
  PortHandle* handle = puOpen("Talvo Kx450", 0);
  ASSERT_NE(handle, nullptr) << std::hex << GetLastError();
  EXPECT_EQ(puClose(handle), 1u);
  // Shows that the close was really attempted and failed, without which the test would prove
  // nothing.
  EXPECT_EQ(winsim::FaultsFired("ClosePrinter"), 1u);
}

TEST_F(OpenByNameTest, AllocationFailuresInTheLookUp) {
  AddPrinter("Talvo Kx450", "USB001");
  // 1: the information block, 2: the port name copy.
  for (uint64_t n : {1u, 2u}) {
    SCOPED_TRACE(n);
    UniqueHandle handle(tlmpu::CreatePortHandle(0));
    ASSERT_NE(handle, nullptr);
    // Armed after the handle exists, so counting starts with the look-up's own allocations.
    winsim::FailNthAllocation(n);
    EXPECT_EQ(tlmpu::LookUpPrinterPort(handle.get(), "Talvo Kx450", nullptr), 0u);
    EXPECT_EQ(handle->lastError, PU_ERR_NO_MEMORY);
    // Holds for both rounds: the name is absent whether the block or the copy failed.
    EXPECT_EQ(handle->portName, nullptr);
    EXPECT_EQ(winsim::OpenPrinterHandles(), 0u);
    handle.reset();
    ExpectNothingLeftBehind();
  }
}

TEST_F(OpenByNameTest, EveryAllocationFailureOfTheWholeOpenLeavesNothing) {
  simprinter::AttachUsbPrinter(1);
  AddPrinter("Talvo Kx450", "USB001");
  bool sawNoMemory = false;
  // Fails the first allocation, then the second, and so on until an open succeeds because n lies
  // past its last one. If an open needed five, rounds 1 to 5 would fail and round 6 would end the
  // loop.
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    winsim::FailNthAllocation(n);
    PortHandle* handle = puOpen("Talvo Kx450", 0);
    // Disarms the fault so that it cannot fire in the close or the checks that follow.
    winsim::FailNthAllocation(0);
    if (handle != nullptr) {
      EXPECT_EQ(puClose(handle), 1u);
      ExpectNothingLeftBehind();
      break;
    }
    sawNoMemory = sawNoMemory || GetLastError() == PU_ERR_NO_MEMORY;
    ExpectNothingLeftBehind();
    // Stops the loop if the open never succeeds.
    ASSERT_LT(n, 100u);
  }
  EXPECT_TRUE(sawNoMemory);
}

TEST_F(OpenByNameTest, PortHeldElsewhereStillClosesThePrinter) {
  simprinter::AttachUsbPrinter(1);
  AddPrinter("Talvo Kx450", "USB001");
  PortHandle* first = puOpenPort("USB001", 0);
  ASSERT_NE(first, nullptr);
  // ExpectRefused does not fit here, because the first handle is still open and its leftovers
  // check would see it.
  EXPECT_EQ(puOpen("Talvo Kx450", 0), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_PORT_IN_USE);
  EXPECT_EQ(winsim::OpenPrinterHandles(), 0u);
  EXPECT_EQ(puClose(first), 1u);
  ExpectNothingLeftBehind();
}

TEST_F(OpenByNameTest, NullNamesAreRefusedBeforeAnything) {
  EXPECT_EQ(puOpen(nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  // The first call left the same code, so without this the second check could pass on a stale
  // value.
  SetLastError(0);
  EXPECT_EQ(puOpenW(nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  // No allocation and no version query means the name is checked before a handle is created.
  EXPECT_EQ(winsim::HeapAllocations(), 0u);
  EXPECT_EQ(winsim::CallCount("GetVersionExA"), 0u);
}

}  // namespace
