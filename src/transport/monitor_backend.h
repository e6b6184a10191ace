// The port monitor transport of "USBPRNnn" and "QSUSBPRNnn" ports
// (generation 1). All return 1 or 0 with the reason in lastError.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

uint32_t MonitorLoadAndOpen(PortHandle* handle);
uint32_t MonitorPortOpen(PortHandle* handle);
uint32_t MonitorPortClose(PortHandle* handle);
uint32_t MonitorDeviceId(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t MonitorStatus(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t MonitorReset(PortHandle* handle);
uint32_t MonitorRead(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count,
                     uint32_t timeout);
uint32_t MonitorWrite(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t* count,
                      uint32_t timeout);

}  // namespace tlmpu
