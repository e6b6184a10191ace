// The port monitor transport of "USBPRNnn" and "QSUSBPRNnn" ports
// (generation 1): "vidirav" serves the first form, "ViRuzEza" the second.
// All return 1 or 0 with the reason in lastError; a null handle gives
// PU_ERR_FAILED as the thread's last error.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// Loads the port's monitor, takes its table and opens the port; the module
// stays in monitorModule until the handle is destroyed. On failure nothing
// stays loaded or open (PU_ERR_FAILED).
uint32_t MonitorLoadAndOpen(PortHandle* handle);
// Opens the port and starts a document on it. PU_ERR_FAILED when a port is
// already open or the monitor refuses it, PU_ERR_DEVICE_OPEN when it refuses
// the document.
uint32_t MonitorPortOpen(PortHandle* handle);
// Ends the document and closes the port; PU_ERR_FAILED when none is open.
uint32_t MonitorPortClose(PortHandle* handle);
// At destruction: closes a monitor port that is still open and unloads the
// monitor.
void MonitorRelease(PortHandle* handle);
// Transfers fail with PU_ERR_MONITOR_IO, the write with PU_ERR_TIMEOUT when
// the device stays busy for its whole budget or PU_ERR_FAILED.
uint32_t MonitorDeviceId(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t MonitorStatus(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t MonitorReset(PortHandle* handle);
uint32_t MonitorRead(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count,
                     uint32_t timeout);
uint32_t MonitorWrite(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t* count,
                      uint32_t timeout);

}  // namespace tlmpu
