// Control requests to the USB printer class driver, in usb_control.cpp:
// device ID, status, soft reset and the vendor requests. Results as in
// usb_device.h.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

uint32_t UsbGetDeviceId(PortHandle* handle, uint8_t* buffer, uint32_t size, uint32_t* count);
uint32_t UsbGetStatus(PortHandle* handle, uint8_t* buffer, uint32_t size, uint32_t* count);
uint32_t UsbSoftReset(PortHandle* handle);
// The vendor-request reset: request 0x71, value 0, no data.
uint32_t UsbVendorReset(PortHandle* handle);
// Sends `buffer` (at least 3 bytes: request, value high, value low) as it is.
uint32_t UsbVendorSet(PortHandle* handle, const uint8_t* buffer, uint32_t length);
uint32_t UsbVendorGet(PortHandle* handle, uint8_t request, uint16_t value, uint8_t* buffer,
                      uint32_t size, uint32_t* count);

}  // namespace tlmpu
