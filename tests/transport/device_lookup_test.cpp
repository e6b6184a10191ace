// FindUsbDevicePath and LoadSystemLibrary on the simulated machine.
#include <gtest/gtest.h>

#include <string>

#include "frame/handle_lifetime.h"
#include "base/heap_block.h"
#include "base/port_handle.h"
#include "support/sim_fixture.h"
#include "transport/device_services.h"
#include "transport/system_library.h"
#include "transport/usb_device_path.h"

namespace {

using tlmpu_test::CallLogTest;
using winsim::UsbPrinterInterface;

// An empty optional for vidPid or baseName means the interface lacks that value, which differs
// from having one that does not qualify.
UsbPrinterInterface Printer(uint32_t port, std::string path, std::optional<std::string> vidPid,
                            std::optional<std::string> baseName) {
  UsbPrinterInterface device;
  device.devicePath = std::move(path);
  device.portNumber = port;
  device.vidPid = std::move(vidPid);
  device.baseName = std::move(baseName);
  return device;
}

class DeviceLookupTest : public CallLogTest {
 protected:
  // The path found for `portName`, or "(none)"; the handle is destroyed after.
  std::string Lookup(const char* portName) {
    // The lookup takes the port name from the handle, so a bare handle with a copied name is
    // enough and no port is opened.
    PortHandle* handle = tlmpu::CreatePortHandle(0);
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(tlmpu::CopyPortName(handle, portName));
    char* path = tlmpu::FindUsbDevicePath(handle);
    // The path is a block the caller must free, so its text is copied first.
    std::string result = path ? path : "(none)";
    tlmpu::FreeBlock(path);
    tlmpu::DestroyPortHandle(handle);
    return result;
  }
};

TEST_F(DeviceLookupTest, QualifyingInterfaces) {
  struct Case {
    const char* what;
    std::vector<UsbPrinterInterface> devices;
    const char* port;
    const char* path;
  };
  // An interface qualifies by a VID&PID value or by the exact base name "USB", and its port number
  // must match. In the USB00A case, 'A' minus '0' is 17 in ASCII, and the interface with number 17
  // is found rather than the one with 0. Where several match, the one added first is expected.
  const Case cases[] = {
      {"VID&PID qualifies whatever the base name",
       {Printer(1, "\\\\?\\usb#a", "VID_1&PID_2", "DOT4")},
       "USB001",
       "\\\\?\\usb#a"},
      {"Base Name USB without VID&PID qualifies",
       {Printer(1, "\\\\?\\usb#b", {}, "USB")},
       "USB001",
       "\\\\?\\usb#b"},
      {"lower-case base name does not",
       {Printer(1, "\\\\?\\usb#c", {}, "usb")},
       "USB001",
       "(none)"},
      {"a base name that only begins with USB does not",
       {Printer(1, "\\\\?\\usb#f", {}, "USBPRINT")},
       "USB001",
       "(none)"},
      {"nor one that USB only begins", {Printer(1, "\\\\?\\usb#g", {}, "US")}, "USB001", "(none)"},
      {"neither value does not", {Printer(1, "\\\\?\\usb#d", {}, {})}, "USB001", "(none)"},
      {"other port number does not", {Printer(2, "\\\\?\\usb#e", "V", "USB")}, "USB001", "(none)"},
      {"first match wins",
       {Printer(3, "\\\\?\\usb#x", "V", {}), Printer(3, "\\\\?\\usb#first", "V", {}),
        Printer(3, "\\\\?\\usb#second", "V", {})},
       "USB003",
       "\\\\?\\usb#x"},
      {"skips non-qualifying before a match",
       {Printer(7, "\\\\?\\usb#skip", {}, "usb"), Printer(7, "\\\\?\\usb#take", {}, "USB")},
       "USB007",
       "\\\\?\\usb#take"},
      {"port 0 and USB00A's number 17",
       {Printer(0, "\\\\?\\usb#zero", "V", {}), Printer(17, "\\\\?\\usb#17", "V", {})},
       "USB00A",
       "\\\\?\\usb#17"},
      {"no interfaces", {}, "USB001", "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Interfaces add up on the simulated machine, so without a reset an earlier case's printer
    // could answer a later one.
    winsim::ResetMachine();
    for (const auto& device : c.devices)
      winsim::AddUsbPrinterInterface(device);
    EXPECT_EQ(Lookup(c.port), c.path);
    ExpectNothingLeftBehind();
  }
}

// An unplugged printer's interface stays on the system but is not among the
// present devices the lookup asks for, and each interface key is opened for
// reading (a key opened for writing is refused).
TEST_F(DeviceLookupTest, OnlyPresentPrintersAreAskedForAndKeysAreOpenedForReading) {
  auto unplugged = Printer(1, "\\\\?\\usb#unplugged", "V", {});
  unplugged.present = false;
  winsim::AddUsbPrinterInterface(unplugged);
  winsim::AddUsbPrinterInterface(Printer(1, "\\\\?\\usb#here", "V", {}));
  // The log is switched on and cleared after the set-up, so it holds the calls of this lookup.
  winsim::EnableCallLog(true);
  winsim::ClearCallLog();
  EXPECT_EQ(Lookup("USB001"), "\\\\?\\usb#here");
  std::vector<std::string> calls;
  for (const std::string& call : winsim::CallLog())
    if (call.rfind("SetupDiGetClassDevsA ", 0) == 0 ||
        call.rfind("SetupDiOpenDeviceInterfaceRegKey ", 0) == 0)
      calls.push_back(call);
  // 0x12 is DIGCF_PRESENT (0x02) with DIGCF_DEVICEINTERFACE (0x10), and 0x20019 is KEY_READ. The
  // single key opening shows that the unplugged printer was not looked at.
  EXPECT_EQ(calls, (std::vector<std::string>{"SetupDiGetClassDevsA 0x12",
                                             "SetupDiOpenDeviceInterfaceRegKey 0x20019"}));
  ExpectNothingLeftBehind();
}

TEST_F(DeviceLookupTest, BrokenInterfacesAreSkipped) {
  // All four interfaces carry port 1 and a VID&PID value. The first three differ from the good one
  // just by their fault, so finding the last shows that a fault skips one interface and does not
  // end the search.
  auto failsEnumeration = Printer(1, "\\\\?\\usb#enum", "V", {});
  failsEnumeration.enumerationFails = true;
  auto failsKey = Printer(1, "\\\\?\\usb#key", "V", {});
  failsKey.keyOpenFails = true;
  auto noNumber = Printer(1, "\\\\?\\usb#nonumber", "V", {});
  // Here the port number itself is missing, which must not pass for a match.
  noNumber.portNumber.reset();
  winsim::AddUsbPrinterInterface(failsEnumeration);
  winsim::AddUsbPrinterInterface(failsKey);
  winsim::AddUsbPrinterInterface(noNumber);
  winsim::AddUsbPrinterInterface(Printer(1, "\\\\?\\usb#good", "V", {}));
  EXPECT_EQ(Lookup("USB001"), "\\\\?\\usb#good");
  ExpectNothingLeftBehind();
}

TEST_F(DeviceLookupTest, OnlyTheFirst256InterfacesAreExamined) {
  // The fillers have the right port number but a base name that does not qualify, so the search
  // has to go past them. With 256 of them the good interface has index 256 and is never reached.
  for (int i = 0; i < 256; ++i)
    winsim::AddUsbPrinterInterface(Printer(9, "other", {}, "usb"));
  winsim::AddUsbPrinterInterface(Printer(9, "\\\\?\\usb#257th", "V", {}));
  EXPECT_EQ(Lookup("USB009"), "(none)");
  // Exactly 256 calls: the search stops at its limit without asking for one more.
  EXPECT_EQ(winsim::CallCount("SetupDiEnumDeviceInterfaces"), 256u);
  ExpectNothingLeftBehind();

  winsim::ResetMachine();
  // With one filler less, the good interface has index 255, the last one examined, and is found.
  for (int i = 0; i < 255; ++i)
    winsim::AddUsbPrinterInterface(Printer(9, "other", {}, "usb"));
  winsim::AddUsbPrinterInterface(Printer(9, "\\\\?\\usb#256th", "V", {}));
  EXPECT_EQ(Lookup("USB009"), "\\\\?\\usb#256th");
}

TEST_F(DeviceLookupTest, FailuresAfterTheListStillCloseEverything) {
  // Here the interface is listed but asking for its details fails, so the device list is already
  // open and has to be closed on the way out.
  auto failsDetail = Printer(1, "\\\\?\\usb#detail", "V", {});
  failsDetail.detailFails = true;
  winsim::AddUsbPrinterInterface(failsDetail);
  EXPECT_EQ(Lookup("USB001"), "(none)");
  ExpectNothingLeftBehind();

  winsim::ResetMachine();
  winsim::AddUsbPrinterInterface(Printer(1, "\\\\?\\usb#a", "V", {}));
  // In this half the list itself cannot be had, so there is nothing to enumerate and nothing may
  // be left open.
  winsim::FailEveryCall("SetupDiGetClassDevsA", ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Lookup("USB001"), "(none)");
  winsim::ClearFault("SetupDiGetClassDevsA");
  ExpectNothingLeftBehind();
}

TEST_F(DeviceLookupTest, PathCopyAllocationFailureGivesNoPath) {
  winsim::AddUsbPrinterInterface(Printer(1, "\\\\?\\usb#a", "V", {}));
  PortHandle* handle = tlmpu::CreatePortHandle(0);
  ASSERT_TRUE(tlmpu::CopyPortName(handle, "USB001"));
  // Armed after the handle and its name were made, so the next allocation falls inside the lookup.
  winsim::FailNthAllocation(1);
  EXPECT_EQ(tlmpu::FindUsbDevicePath(handle), nullptr);
  // Checked before the handle is destroyed, so it is the lookup itself that must have closed the
  // list.
  EXPECT_EQ(winsim::OpenDeviceLists(), 0u);
  tlmpu::DestroyPortHandle(handle);
  ExpectNothingLeftBehind();
}

TEST_F(DeviceLookupTest, NonUsbNamesNeverTouchTheDeviceList) {
  winsim::AddUsbPrinterInterface(Printer(1, "\\\\?\\usb#a", "V", {}));
  // USBPRN01 also begins with USB but is a different port form. The zero call count shows that
  // such names are turned away before any device is listed, not that a search found no match.
  for (const char* name : {"USBPRN01", "TLVKNP_1", "LPT1"}) {
    SCOPED_TRACE(name);
    winsim::ClearCallLog();
    EXPECT_EQ(Lookup(name), "(none)");
    EXPECT_EQ(winsim::CallCount("SetupDiGetClassDevsA"), 0u);
  }
}

TEST_F(DeviceLookupTest, GenerationOneBindsNothingAndFindsNothing) {
  // Version 4.10 on this platform is Windows 98. Binding succeeds there without loading a module,
  // so its success does not mean a device path can be found: the lookup gives null despite a
  // matching printer.
  winsim::SetVersion(4, 10, VER_PLATFORM_WIN32_WINDOWS);
  winsim::AddUsbPrinterInterface(Printer(1, "\\\\?\\usb#a", "V", {}));
  PortHandle* handle = tlmpu::CreatePortHandle(0);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(tlmpu::BindDeviceServices(handle));
  EXPECT_EQ(winsim::TotalModuleLoads(), 0);
  ASSERT_TRUE(tlmpu::CopyPortName(handle, "USB001"));
  EXPECT_EQ(tlmpu::FindUsbDevicePath(handle), nullptr);
  tlmpu::DestroyPortHandle(handle);
  ExpectNothingLeftBehind();
}

TEST_F(DeviceLookupTest, BindAndUnbindRefuseNullHandle) {
  EXPECT_EQ(tlmpu::BindDeviceServices(nullptr), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  // The error is cleared in between, so the second check cannot pass on the code the first call
  // left.
  SetLastError(0);
  EXPECT_EQ(tlmpu::UnbindDeviceServices(nullptr), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
}

class SystemLibraryTest : public CallLogTest {};

TEST_F(SystemLibraryTest, LoadsByFullPathFromTheSystemDirectory) {
  winsim::RegisterModule("vidirav.dll", {});
  // The name goes out without an extension, and the expected call below has none either, although
  // the module is registered as vidirav.dll.
  HMODULE module = tlmpu::LoadSystemLibrary("vidirav");  // Windows adds the extension
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(winsim::ModuleLoadCount("vidirav.dll"), 1);
  EXPECT_EQ(
      winsim::CallCount(std::string("LoadLibraryA ") + winsim::SystemDirectory() + "\\vidirav"),
      1u);
  // The caller owns the loaded module and has to give it back, or the leak check below fails.
  FreeLibrary(module);
  ExpectNothingLeftBehind();
}

TEST_F(SystemLibraryTest, PathLengthLimit) {
  // Directory (19), backslash and name must stay within 1285 bytes.
  std::string directory = winsim::SystemDirectory();
  // With a 19-byte directory, this name has 1264 characters: 19 + 1 + 1264 is 1284, or 1285 with
  // the terminator. The long name has 1266, which makes 1286 before any terminator.
  std::string fits(1285 - directory.size() - 2, 'a');
  std::string tooLong(1285 - directory.size() - 0, 'b');
  winsim::RegisterModule(fits + ".DLL", {});
  // The long name is registered too, so its refusal comes from the length and not from a missing
  // module.
  winsim::RegisterModule(tooLong + ".DLL", {});
  HMODULE module = tlmpu::LoadSystemLibrary(fits.c_str());
  EXPECT_NE(module, nullptr);
  FreeLibrary(module);
  // Drops the successful load from the log, so the zero below speaks for the long name alone.
  winsim::ClearCallLog();
  EXPECT_EQ(tlmpu::LoadSystemLibrary(tooLong.c_str()), nullptr);
  EXPECT_EQ(winsim::CallCount("LoadLibraryA"), 0u);
  ExpectNothingLeftBehind();
}

TEST_F(SystemLibraryTest, NoDirectoryOrNoMemoryLoadsNothing) {
  winsim::RegisterModule("vidirav.dll", {});
  winsim::FailEveryCall("GetSystemDirectoryA");
  EXPECT_EQ(tlmpu::LoadSystemLibrary("vidirav"), nullptr);
  winsim::ClearFault("GetSystemDirectoryA");
  winsim::FailNthAllocation(1);
  EXPECT_EQ(tlmpu::LoadSystemLibrary("vidirav"), nullptr);
  // The log was not cleared between the two attempts, so this covers both: neither the missing
  // directory nor the failed allocation gets as far as loading.
  EXPECT_EQ(winsim::CallCount("LoadLibraryA"), 0u);
  ExpectNothingLeftBehind();
}

}  // namespace
