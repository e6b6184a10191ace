// The USB printer class driver transport of "USBnnn" ports (generations 2
// and 4). The device file is opened on demand by each operation and closed
// after it, except while a write is outstanding. All return 1 or 0 with the
// reason in the handle's lastError; a null handle gives 0 with
// PU_ERR_FAILED as the thread's last error.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

uint32_t UsbOpenDevice(PortHandle* handle);
uint32_t UsbCloseDevice(PortHandle* handle);
// Closes the device unless a write is outstanding (then 0, nothing done).
uint32_t UsbCloseIdle(PortHandle* handle);

uint32_t UsbGetDeviceId(PortHandle* handle, uint8_t* buffer, uint32_t size, uint32_t* count);
uint32_t UsbGetStatus(PortHandle* handle, uint8_t* buffer, uint32_t size, uint32_t* count);
uint32_t UsbSoftReset(PortHandle* handle);
// The vendor-request reset: request 0x71, value 0, no data.
uint32_t UsbVendorReset(PortHandle* handle);
uint32_t UsbVendorSet(PortHandle* handle, const uint8_t* buffer, uint32_t length);
uint32_t UsbVendorGet(PortHandle* handle, uint8_t request, uint16_t value, uint8_t* buffer,
                      uint32_t size, uint32_t* count);
uint32_t UsbRead(PortHandle* handle, uint8_t* buffer, uint32_t size, uint32_t* count,
                 uint32_t timeout);
uint32_t UsbWrite(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t* count,
                  uint32_t timeout);
uint32_t UsbGetSerialNumber(PortHandle* handle, char* buffer, uint32_t size, uint32_t* length);

}  // namespace tlmpu
