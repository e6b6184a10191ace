// The library against Wine's own print spooler: the working-port lists from
// its port list, and opening by printer name with the attribute checks.
#include <cstring>
#include <string>

#include "runner/network_printers.h"
#include "runner/spooler_setup.h"
#include "runner/wine_runner.h"
#include "tlmpu/tlmpu.h"

namespace {

using wine_test::NetworkDeviceId;

const char* const kPort = "TLVKNP_printer-one";
const char* const kPrinter = "Virtual Network Printer";
// Must spell the same name as kPrinter, since the wide and narrow opens are expected to find the
// same printer.
const wchar_t* const kPrinterWide = L"Virtual Network Printer";

// What one call of a list function left behind, with the last error saved before later calls can
// change it.
struct Listing {
  uint32_t result;
  DWORD error;
  std::string text;
  uint32_t count;
};

// Runs either list function on a prepared buffer. The size is only what the function is told; the
// buffer always has 256 bytes, so a larger size must not be passed.
Listing List(uint32_t(WINAPI* list)(char*, uint32_t, uint32_t*), uint32_t size = 256) {
  char buffer[256];
  // The fill and the 99 in count are markers: a '#' still in the first byte means no text was
  // written, and a count of 99 that it was never set.
  std::memset(buffer, '#', sizeof buffer);
  uint32_t count = 99;
  SetLastError(0);
  Listing listing;
  listing.result = list(buffer, size, &count);
  // Read directly after the call, before the string below is built, since other calls may change
  // the last error.
  listing.error = GetLastError();
  listing.count = count;
  listing.text = buffer[0] == '#' ? "<untouched>" : std::string(buffer);
  return listing;
}

}  // namespace

WINE_CASE(NoUsbPrinterInterfacesOnWine, wine_test::kNtGenerations) {
  Listing listing = List(&pulowWorkingPort);
  // No USB port is a success with an empty result, unlike the network list, which fails when it
  // finds nothing.
  EXPECT_EQ(listing.result, 1);
  EXPECT_EQ(listing.count, 0);
  EXPECT_TEXT(listing.text, "<untouched>");
  EXPECT_EQ(listing.error, 0);  // success leaves the last error alone
}

// USB001 is in the spooler too and must be left out of the network list.
WINE_CASE(NetworkPortsOfTheSpoolerAreListed, wine_test::kNtGenerations) {
  wine_test::SpoolerPorts ports({"TLVKNP_A", "USB001", "TLVKNP_B"});
  REQUIRE_TRUE(ports.Added());
  // Listed whether or not a printer answers behind them.
  Listing listing = List(&pulowWorkingPort4VKNP);
  EXPECT_EQ(listing.result, 1);
  EXPECT_TEXT(listing.text, "TLVKNP_A\\TLVKNP_B\\");
  // Each name takes 8 characters and a backslash, so two make 18; the terminating zero is not
  // counted.
  EXPECT_EQ(listing.count, 18);
  // A buffer that takes only the first name.
  listing = List(&pulowWorkingPort4VKNP, 10);
  // 10 bytes hold exactly the first name, its backslash and the terminating zero. Both names would
  // need 19, so the second is dropped whole and the call still succeeds.
  EXPECT_EQ(listing.result, 1);
  EXPECT_TEXT(listing.text, "TLVKNP_A\\");
  EXPECT_EQ(listing.count, 9);
}

WINE_CASE(NoNetworkPortInTheSpoolerFails, wine_test::kServedGenerations) {
  Listing listing = List(&pulowWorkingPort4VKNP);
  EXPECT_EQ(listing.result, 0);
  EXPECT_EQ(listing.error, PU_ERR_FAILED);
  EXPECT_EQ(listing.count, 0);
}

// A network port is present here, yet the call fails just as it does when there is none.
WINE_CASE(Generation1NeverListsNetworkPorts, wine_test::kGeneration1) {
  wine_test::SpoolerPorts ports({"TLVKNP_A"});
  REQUIRE_TRUE(ports.Added());
  Listing listing = List(&pulowWorkingPort4VKNP);
  EXPECT_EQ(listing.result, 0);
  EXPECT_EQ(listing.error, PU_ERR_FAILED);
}

// The names are added out of order on purpose: the result is grouped by monitor, not by spooler
// order. USBPRN02 drops out for want of a printer and LPT9 is not listed either.
WINE_CASE(Generation1ListsPortsWhoseMonitorStartsADocument, wine_test::kGeneration1) {
  // The monitor peers serve printers at USBPRN01 and QSUSBPRN07; nothing is
  // attached at USBPRN02.
  wine_test::SpoolerPorts ports({"QSUSBPRN07", "USBPRN02", "USBPRN01", "LPT9"});
  REQUIRE_TRUE(ports.Added());
  Listing listing = List(&pulowWorkingPort);
  EXPECT_EQ(listing.result, 1);
  EXPECT_TEXT(listing.text, "USBPRN01\\QSUSBPRN07\\");  // vidirav's ports first
  // 8 + 1 for USBPRN01 and 10 + 1 for QSUSBPRN07.
  EXPECT_EQ(listing.count, 20);
  // Both monitors were given back.
  EXPECT_TRUE(GetModuleHandleA("vidirav.dll") == nullptr);
  EXPECT_TRUE(GetModuleHandleA("ViRuzEza.dll") == nullptr);
}

// The lists report the general failure here, whereas puOpenPort answers a refused version with
// PU_ERR_UNSUPPORTED_PLATFORM.
WINE_CASE(RefusedVersionListsNothing, wine_test::kRefused) {
  wine_test::SpoolerPorts ports({"TLVKNP_A"});
  EXPECT_EQ(List(&pulowWorkingPort).error, PU_ERR_FAILED);
  EXPECT_EQ(List(&pulowWorkingPort4VKNP).error, PU_ERR_FAILED);
}

WINE_CASE(OpenByPrinterNameOnANetworkPort, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10")));
  wine_test::SpoolerPorts ports({kPort});
  // Declared after the port it uses, so it is also destroyed before it.
  wine_test::SpoolerPrinter printer(kPrinter, kPort, PRINTER_ATTRIBUTE_ENABLE_BIDI);
  // The soft check comes first so that the reason is noted before REQUIRE_TRUE gives up on the
  // case.
  if (!EXPECT_TRUE(printer.Added()))
    wine_test::Note(printer.Failure());
  REQUIRE_TRUE(printer.Added());

  PortHandle* handle = puOpen(kPrinter, PU_OPEN_ALLOW_NETWORK);
  REQUIRE_TRUE(handle != nullptr);
  uint8_t id[256];
  uint32_t count = 0;
  EXPECT_EQ(puDeviceID(handle, id, sizeof id, &count), 1);
  EXPECT_TEXT(std::string(reinterpret_cast<char*>(id), count), NetworkDeviceId("10"));
  // The port is held: by port name it is refused now.
  SetLastError(0);
  EXPECT_TRUE(puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK) == nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_PORT_IN_USE);
  puClose(handle);

  // Works only because the first handle was closed; the port admits one holder at a time.
  handle = puOpenW(kPrinterWide, PU_OPEN_ALLOW_NETWORK);
  EXPECT_TRUE(handle != nullptr);
  puClose(handle);

  SetLastError(0);
  EXPECT_TRUE(puOpen(kPrinter, 0) == nullptr);  // network ports need the flag
  EXPECT_EQ(GetLastError(), PU_ERR_UNSUPPORTED_PORT);
  SetLastError(0);
  EXPECT_TRUE(puOpen("No Such Printer", PU_OPEN_ALLOW_NETWORK) == nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
}

// Tries each attribute set with and without PU_OPEN_SKIP_PRINTER_CHECKS and through both the
// narrow and the wide call, 16 opens in all.
WINE_CASE(OpenByPrinterNameChecksItsAttributes, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10")));
  wine_test::SpoolerPorts ports({kPort});
  struct Row {
    DWORD attributes;
    uint32_t error;  // 0: opens
  };
  const Row rows[] = {
      {PRINTER_ATTRIBUTE_ENABLE_BIDI, 0},
      {0, PU_ERR_BIDI_DISABLED},
      {PRINTER_ATTRIBUTE_WORK_OFFLINE, PU_ERR_BIDI_DISABLED},  // bidi is tested first
      {PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_WORK_OFFLINE, PU_ERR_PRINTER_OFFLINE},
  };
  for (const Row& row : rows) {
    wine_test::SpoolerPrinter printer(kPrinter, kPort, row.attributes);
    REQUIRE_TRUE(printer.Added());
    for (bool skipChecks : {false, true}) {
      uint32_t flags = PU_OPEN_ALLOW_NETWORK | (skipChecks ? PU_OPEN_SKIP_PRINTER_CHECKS : 0);
      // Skipping the checks must let all four attribute sets open, whatever error the row names.
      uint32_t expected = skipChecks ? 0 : row.error;
      for (bool wide : {false, true}) {
        SetLastError(0);
        PortHandle* handle = wide ? puOpenW(kPrinterWide, flags) : puOpen(kPrinter, flags);
        // Closed at once, or the next open would fail as in use. A failed open skips this call, so
        // its last error is still intact when it is compared below.
        if (handle != nullptr)
          puClose(handle);
        if (!EXPECT_EQ(handle != nullptr ? 0 : GetLastError(), expected))
          wine_test::Note("attributes " + std::to_string(row.attributes) +
                          (skipChecks ? " skipping checks" : "") + (wide ? " wide" : ""));
      }
    }
  }
}

WINE_CASE(Generation1OpensByNameWithoutAttributeChecks, wine_test::kGeneration1) {
  wine_test::SpoolerPorts ports({"USBPRN01"});
  // Attributes of 0 mean bidi is off, which the NT generations refuse with PU_ERR_BIDI_DISABLED;
  // here the printer must open without the skip flag.
  wine_test::SpoolerPrinter printer("Virtual USB Printer", "USBPRN01", 0);
  if (!EXPECT_TRUE(printer.Added()))
    wine_test::Note(printer.Failure());
  REQUIRE_TRUE(printer.Added());
  PortHandle* handle = puOpen("Virtual USB Printer", 0);
  EXPECT_TRUE(handle != nullptr);
  puClose(handle);
  handle = puOpenW(L"Virtual USB Printer", 0);
  EXPECT_TRUE(handle != nullptr);
  puClose(handle);
}
