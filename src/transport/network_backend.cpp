// The network port library binding is not wired in yet: every operation
// fails with PU_ERR_FAILED, so network opens fail cleanly.
#include "transport/network_backend.h"

#include "frame/port_handle.h"

namespace tlmpu {
namespace {
uint32_t NotAvailable(PortHandle* handle) {
  handle->lastError = PU_ERR_FAILED;
  return 0;
}
}  // namespace

uint32_t NetworkOpen(PortHandle* handle) {
  return NotAvailable(handle);
}
uint32_t NetworkClose(PortHandle* handle) {
  (void)handle;
  return 1;  // nothing is ever open
}
uint32_t NetworkDeviceId(PortHandle* handle, uint8_t*, uint32_t, uint32_t*) {
  return NotAvailable(handle);
}
uint32_t NetworkRead(PortHandle* handle, uint8_t*, uint32_t, uint32_t*) {
  return NotAvailable(handle);
}
uint32_t NetworkWrite(PortHandle* handle, const uint8_t*, uint32_t, uint32_t*) {
  return NotAvailable(handle);
}
uint32_t NetworkReset(PortHandle* handle) {
  return NotAvailable(handle);
}

}  // namespace tlmpu
