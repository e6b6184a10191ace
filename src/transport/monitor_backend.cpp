// The port monitor transport is not wired in yet: every operation fails
// with PU_ERR_FAILED, so generation-1 opens fail cleanly.
#include "transport/monitor_backend.h"

#include "frame/port_handle.h"

namespace tlmpu {
uint32_t MonitorLoadAndOpen(PortHandle* handle) {
  return StoreFailure(handle, PU_ERR_FAILED);
}
uint32_t MonitorPortOpen(PortHandle* handle) {
  return StoreFailure(handle, PU_ERR_FAILED);
}
uint32_t MonitorPortClose(PortHandle* handle) {
  return StoreFailure(handle, PU_ERR_FAILED);
}
uint32_t MonitorDeviceId(PortHandle* handle, uint8_t*, uint32_t, uint32_t*) {
  return StoreFailure(handle, PU_ERR_FAILED);
}
uint32_t MonitorStatus(PortHandle* handle, uint8_t*, uint32_t, uint32_t*) {
  return StoreFailure(handle, PU_ERR_FAILED);
}
uint32_t MonitorReset(PortHandle* handle) {
  return StoreFailure(handle, PU_ERR_FAILED);
}
uint32_t MonitorRead(PortHandle* handle, uint8_t*, uint32_t, uint32_t*, uint32_t) {
  return StoreFailure(handle, PU_ERR_FAILED);
}
uint32_t MonitorWrite(PortHandle* handle, const uint8_t*, uint32_t, uint32_t*, uint32_t) {
  return StoreFailure(handle, PU_ERR_FAILED);
}

}  // namespace tlmpu
