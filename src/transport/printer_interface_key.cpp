/*
 * Reads named values from an interface's registry key, which the caller opens and which stays open
 * here.
 */
#include "transport/printer_interface_key.h"

#include <cstring>

namespace tlmpu {
namespace {
constexpr DWORD kValueBufferSize = 2048;
}  // namespace

const GUID kUsbPrintInterfaceClass = {
    0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};

bool ReadInterfacePortNumber(HKEY key, uint32_t* number) {
  DWORD value = 0;
  DWORD size = sizeof value;
  // The size passed in is 4, so a longer value fails with ERROR_MORE_DATA and the caller's number
  // is left alone.
  if (RegQueryValueExA(key, "Port Number", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                       &size) != ERROR_SUCCESS) {
    return false;
  }
  *number = value;
  return true;
}

bool IsClassDriverPrinter(HKEY key) {
  BYTE value[kValueBufferSize] = {};
  DWORD size = sizeof value;
  if (RegQueryValueExA(key, "VID&PID", nullptr, nullptr, value, &size) == ERROR_SUCCESS)
    return true;
  // The first query may have changed both the buffer and the size, so both are set afresh.
  std::memset(value, 0, sizeof value);
  size = sizeof value - 1;  // keep a terminator for the comparison
  return RegQueryValueExA(key, "Base Name", nullptr, nullptr, value, &size) == ERROR_SUCCESS &&
         lstrcmpA(reinterpret_cast<const char*>(value), "USB") == 0;
}

}  // namespace tlmpu
