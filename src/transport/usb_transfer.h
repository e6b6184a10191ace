// Data transfers over the USB class driver's device file, in
// usb_transfer.cpp. Results as in usb_device.h.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

uint32_t UsbRead(PortHandle* handle, uint8_t* buffer, uint32_t size, uint32_t* count,
                 uint32_t timeout);
uint32_t UsbWrite(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t* count,
                  uint32_t timeout);

}  // namespace tlmpu
