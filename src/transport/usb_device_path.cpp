#include "transport/usb_device_path.h"

#include <cstring>

#include "base/heap_block.h"
#include "base/port_handle.h"
#include "base/port_names.h"
#include "transport/printer_interface_key.h"

namespace tlmpu {
namespace {

constexpr DWORD kMaxInterfaces = 256;
constexpr DWORD kDetailBufferSize = 2048;
// The detail record's size field in the 32-bit layout: a DWORD and one character.
constexpr DWORD kDetailRecordSize = 5;

// Whether the interface's key names the wanted port and qualifies as a
// printer of the class driver.
bool InterfaceServesPort(HKEY key, uint32_t portNumber) {
  uint32_t number = 0;
  return ReadInterfacePortNumber(key, &number) && number == portNumber && IsClassDriverPrinter(key);
}

char* CopyDevicePath(PortHandle* handle, HDEVINFO list, SP_DEVICE_INTERFACE_DATA* interfaceData) {
  alignas(DWORD) char detailBuffer[kDetailBufferSize] = {};
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(detailBuffer);
  detail->cbSize = kDetailRecordSize;
  if (!handle->setupDiGetDeviceInterfaceDetail(list, interfaceData, detail, kDetailBufferSize,
                                               nullptr, nullptr)) {
    return nullptr;
  }
  // The path field starts 4 bytes in, leaving 2044, so the scan stops at 2043 characters at the
  // latest and the zeroed extra byte of the copy ends the string.
  size_t room = kDetailBufferSize - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
  size_t length = strnlen(detail->DevicePath, room - 1);
  auto* copy = static_cast<char*>(AllocZeroed(length + 1));
  if (copy != nullptr)
    std::memcpy(copy, detail->DevicePath, length);
  return copy;
}

}  // namespace

char* FindUsbDevicePath(PortHandle* handle) {
  int32_t portNumber = ParseUsbPortName(handle->portName);
  // The -1 is ruled out here, before the number is cast to unsigned for the comparison.
  if (portNumber == -1 || handle->setupApiModule == nullptr || handle->kernelModule == nullptr)
    return nullptr;
  HDEVINFO list = handle->setupDiGetClassDevs(&kUsbPrintInterfaceClass, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (list == nullptr || list == INVALID_HANDLE_VALUE)
    return nullptr;

  char* path = nullptr;
  for (DWORD index = 0; index < kMaxInterfaces; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData;
    std::memset(&interfaceData, 0, sizeof interfaceData);
    interfaceData.cbSize = sizeof interfaceData;
    if (!handle->setupDiEnumDeviceInterfaces(list, nullptr, &kUsbPrintInterfaceClass, index,
                                             &interfaceData)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS)
        break;
      // Any other failure skips just this index; the fixed bound ends the loop even if the end is
      // never reported.
      continue;
    }
    HKEY key = handle->setupDiOpenDeviceInterfaceRegKey(list, &interfaceData, 0, KEY_READ);
    // This call reports failure as INVALID_HANDLE_VALUE, not as null.
    if (key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE))
      continue;
    bool found = InterfaceServesPort(key, static_cast<uint32_t>(portNumber));
    RegCloseKey(key);
    if (found) {
      // A failed copy ends the search too: the result is null and no later interface is tried.
      path = CopyDevicePath(handle, list, &interfaceData);
      break;
    }
  }
  handle->setupDiDestroyDeviceInfoList(list);
  return path;
}

}  // namespace tlmpu
