#pragma once

struct PortHandle;

namespace tlmpu {

// The device interface path of the printer behind the handle's "USBnnn"
// port, as a new zero-filled heap string owned by the caller; null when the
// name is not of that form, the device services are not bound, or no
// present USB printer interface carries that port number. The first
// matching interface in enumeration order wins; at most 256 are examined.
// Every device list and registry key it opens is closed again.
char* FindUsbDevicePath(PortHandle* handle);

}  // namespace tlmpu
