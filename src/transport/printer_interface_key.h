// What the registry key of a USB printer class device interface tells: its
// port number, and whether the interface is a printer of the class driver.
// Shared by the device path lookup and the working port search.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace tlmpu {

// GUID_DEVINTERFACE_USBPRINT, published by the USB printer class driver.
extern const GUID kUsbPrintInterfaceClass;

// The key's "Port Number" (4 bytes); false when it cannot be read.
bool ReadInterfacePortNumber(HKEY key, uint32_t* number);

// A "VID&PID" value qualifies the interface; without one, a "Base Name" of
// exactly "USB" does. The value types play no part.
bool IsClassDriverPrinter(HKEY key);

}  // namespace tlmpu
