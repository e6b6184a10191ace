/*
 * Sets up ports and printers in the print spooler for as long as an object lives. Ports are values
 * under a registry key; a printer needs its driver and a port the spooler knows, so a SpoolerPorts
 * object must be built before the SpoolerPrinter that uses it and outlive it. Nothing is thrown:
 * results stay in added_ and failure_.
 */
#include "runner/spooler_setup.h"

#include <winspool.h>

namespace wine_test {
namespace {

constexpr const char* kPortsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
constexpr const char* kDriverName = "tlmpu test driver";

bool InstallDriver(std::string& failure) {
  std::string driver = SystemDirectoryOf("wineps.drv");
  DRIVER_INFO_3A info = {};
  info.cVersion = 3;
  info.pName = const_cast<LPSTR>(kDriverName);
  // One file fills all three roles. The fields borrow the string's buffer, so it must live until
  // the call returns.
  info.pDriverPath = driver.data();
  info.pDataFile = driver.data();
  info.pConfigFile = driver.data();
  if (AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&info), APD_COPY_NEW_FILES))
    return true;
  failure = "AddPrinterDriverExA failed with " + std::to_string(GetLastError());
  return false;
}

}  // namespace

std::string SystemDirectoryOf(const char* file) {
  char directory[MAX_PATH] = {};
  GetSystemDirectoryA(directory, MAX_PATH);
  // GetSystemDirectoryA returns the path without a final backslash.
  return std::string(directory) + "\\" + file;
}

SpoolerPorts::SpoolerPorts(std::vector<std::string> names) : names_(std::move(names)) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPortsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  added_ = true;
  // The write stands before the && so that it runs for every name: one failure turns added_ false
  // for good, yet the later ports are still written.
  for (const std::string& name : names_)
    added_ = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1) ==
                 ERROR_SUCCESS &&
             added_;
  RegCloseKey(key);
}

SpoolerPorts::~SpoolerPorts() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  // Does not look at added_, since some names may have been written even when it is false.
  for (const std::string& name : names_)
    RegDeleteValueA(key, name.c_str());
  RegCloseKey(key);
}

SpoolerPrinter::SpoolerPrinter(const std::string& name, const std::string& port, DWORD attributes)
    : name_(name) {
  // Comes first because AddPrinterA refuses a driver name that is not installed.
  if (!InstallDriver(failure_))
    return;
  PRINTER_INFO_2A info = {};
  std::string printerName = name;
  std::string portName = port;
  info.pPrinterName = printerName.data();
  info.pPortName = portName.data();
  info.pDriverName = const_cast<LPSTR>(kDriverName);
  info.pPrintProcessor = const_cast<LPSTR>("WinPrint");
  info.pDatatype = const_cast<LPSTR>("RAW");
  info.Attributes = attributes;
  HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (printer == nullptr) {
    failure_ = "AddPrinterA failed with " + std::to_string(GetLastError());
    return;
  }
  // Gives up the handle only; the printer stays installed until DeletePrinter.
  ClosePrinter(printer);
  added_ = true;
}

SpoolerPrinter::~SpoolerPrinter() {
  // Without this, a failed add, say because the name was taken, would delete a printer this object
  // did not create.
  if (!added_)
    return;
  HANDLE printer = nullptr;
  // Deleting needs administer access, which must be asked for when opening.
  PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (OpenPrinterA(name_.data(), &printer, &access)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
}

}  // namespace wine_test
