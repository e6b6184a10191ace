// The simulated device-setup library's strictness: a list of present devices
// leaves out the interfaces of unplugged printers, and interface keys open
// for reading only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer/usb_printer.h"
#include "support/sim_fixture.h"
#include "win32/machine.h"

namespace {

using tlmpu_test::SimMachineTest;

// Checks how the simulated SetupDi calls list USB printer interfaces and open their registry keys.
// Interfaces are first added to the simulated machine, then a device list is taken with a set of
// flags and walked by index. One test compares the paths found while interfaces are absent and
// after they return; the other opens the key of a single listed interface with a range of access
// masks. Lists and keys are closed before the final check for leftovers.
const GUID* const kClass = &winsim::kUsbPrintInterfaceClass;

// The key test reads this port number back through "Port Number", so its expected 1 depends on the
// value set here.
winsim::UsbPrinterInterface Interface(const std::string& path, bool present) {
  winsim::UsbPrinterInterface device;
  device.devicePath = path;
  device.portNumber = 1;
  device.vidPid = "VID_1&PID_2";
  device.present = present;
  return device;
}

// The device paths of the list, in enumeration order.
std::vector<std::string> Paths(HDEVINFO list) {
  std::vector<std::string> paths;
  for (DWORD i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA entry{};
    entry.cbSize = sizeof entry;
    // The index grows until the call fails: with two interfaces listed, 0 and 1 give paths and 2
    // ends the loop.
    if (!winsim::SimSetupDiEnumDeviceInterfaces(list, nullptr, kClass, i, &entry))
      break;
    alignas(SP_DEVICE_INTERFACE_DETAIL_DATA_A) char buffer[512] = {};
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer);
    // The ANSI structure counts as a 4-byte DWORD plus one char, 5 bytes without padding; sizeof
    // can give 8 through alignment, so the size is written out.
    detail->cbSize = 5;
    EXPECT_TRUE(winsim::SimSetupDiGetDeviceInterfaceDetailA(list, &entry, detail, sizeof buffer,
                                                            nullptr, nullptr));
    paths.push_back(detail->DevicePath);
  }
  // Any failure ends the loop, so this tells a list that ran out from a call refused for another
  // reason.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  return paths;
}

class DeviceInterfacesTest : public SimMachineTest {};

TEST_F(DeviceInterfacesTest, OnlyPresentPrintersAreListedWithThePresentFlag) {
  winsim::AddUsbPrinterInterface(Interface("\\\\?\\usb#here", true));
  winsim::AddUsbPrinterInterface(Interface("\\\\?\\usb#away", false));
  auto& printer = simprinter::AttachUsbPrinter(2);
  const std::string printerPath = printer.DevicePath();
  printer.Unplug();
  struct Case {
    DWORD flags;
    std::vector<std::string> paths;
  };
  // Unplugging hides an interface without deleting it: one path is left with DIGCF_PRESENT, three
  // without it, in the order they were added.
  const Case cases[] = {
      {DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, {"\\\\?\\usb#here"}},
      {DIGCF_DEVICEINTERFACE, {"\\\\?\\usb#here", "\\\\?\\usb#away", printerPath}},
      {DIGCF_PRESENT, {}},  // not a list of device interfaces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    HDEVINFO list = winsim::SimSetupDiGetClassDevsA(kClass, nullptr, nullptr, c.flags);
    // A row with no paths still needs a usable list, one that enumerates to ERROR_NO_MORE_ITEMS
    // and can be destroyed.
    EXPECT_EQ(Paths(list), c.paths);
    EXPECT_TRUE(winsim::SimSetupDiDestroyDeviceInfoList(list));
  }

  printer.PlugIn();
  EXPECT_TRUE(winsim::SetUsbPrinterInterfacePresent("\\\\?\\usb#away", true));
  // A path that was not added before is refused.
  EXPECT_FALSE(winsim::SetUsbPrinterInterfacePresent("\\\\?\\usb#never", true));
  HDEVINFO list = winsim::SimSetupDiGetClassDevsA(kClass, nullptr, nullptr,
                                                  DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  EXPECT_EQ(Paths(list),
            (std::vector<std::string>{"\\\\?\\usb#here", "\\\\?\\usb#away", printerPath}))
      << "plugged in again at its place in the list";
  EXPECT_TRUE(winsim::SimSetupDiDestroyDeviceInfoList(list));
  ExpectNothingLeftBehind();
}

TEST_F(DeviceInterfacesTest, InterfaceKeysOpenForReadingOnly) {
  winsim::AddUsbPrinterInterface(Interface("\\\\?\\usb#here", true));
  struct Case {
    const char* what;
    REGSAM access;
    DWORD openError;  // 0: the key opens
    // Rows whose open is refused hold a 0 here that is not compared, as the loop moves on before
    // the query.
    LSTATUS queried;  // RegQueryValueExA of "Port Number" through it
  };
  // One bit beyond reading refuses the whole request: 0x30019 is KEY_READ, 0x20019, plus DELETE,
  // 0x10000. Opening and querying are judged apart: 0x0008 opens the key but lacks the 0x0001
  // needed to read a value.
  const Case cases[] = {
      {"KEY_READ", 0x20019, 0, ERROR_SUCCESS},
      {"KEY_QUERY_VALUE", 0x0001, 0, ERROR_SUCCESS},
      {"KEY_READ | KEY_WOW64_64KEY", 0x20119, 0, ERROR_SUCCESS},
      {"GENERIC_READ", 0x80000000, 0, ERROR_SUCCESS},
      {"KEY_ENUMERATE_SUB_KEYS", 0x0008, 0, ERROR_ACCESS_DENIED},
      {"KEY_SET_VALUE", 0x0002, ERROR_ACCESS_DENIED, 0},
      {"KEY_CREATE_SUB_KEY", 0x0004, ERROR_ACCESS_DENIED, 0},
      {"KEY_WRITE", 0x20006, ERROR_ACCESS_DENIED, 0},
      {"KEY_ALL_ACCESS", 0xF003F, ERROR_ACCESS_DENIED, 0},
      {"KEY_READ | DELETE", 0x30019, ERROR_ACCESS_DENIED, 0},
      {"KEY_READ | WRITE_DAC", 0x60019, ERROR_ACCESS_DENIED, 0},
      {"GENERIC_WRITE", 0x40000000, ERROR_ACCESS_DENIED, 0},
      {"GENERIC_ALL", 0x10000000, ERROR_ACCESS_DENIED, 0},
  };
  HDEVINFO list = winsim::SimSetupDiGetClassDevsA(kClass, nullptr, nullptr,
                                                  DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  SP_DEVICE_INTERFACE_DATA entry{};
  entry.cbSize = sizeof entry;
  ASSERT_TRUE(winsim::SimSetupDiEnumDeviceInterfaces(list, nullptr, kClass, 0, &entry));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    HKEY key = winsim::SimSetupDiOpenDeviceInterfaceRegKey(list, &entry, 0, c.access);
    if (c.openError != 0) {
      // Failure is INVALID_HANDLE_VALUE, which a test against null would miss.
      EXPECT_EQ(key, reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
      EXPECT_EQ(GetLastError(), c.openError);
      continue;
    }
    ASSERT_NE(key, reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
    DWORD number = 0;
    DWORD bytes = sizeof number;
    EXPECT_EQ(RegQueryValueExA(key, "Port Number", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&number), &bytes),
              c.queried);
    // A denied query must leave number at its initial 0.
    EXPECT_EQ(number, c.queried == ERROR_SUCCESS ? 1u : 0u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  EXPECT_TRUE(winsim::SimSetupDiDestroyDeviceInfoList(list));
  ExpectNothingLeftBehind();
}

}  // namespace
