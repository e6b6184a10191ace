// The printer's serial number from its device interface path, in
// usb_serial.cpp. Results as in usb_device.h.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

uint32_t UsbGetSerialNumber(PortHandle* handle, char* buffer, uint32_t size, uint32_t* length);

}  // namespace tlmpu
