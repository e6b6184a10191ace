// The network port library binding is not wired in yet: every operation
// fails with PU_ERR_FAILED, so network opens fail cleanly.
#include "transport/network_backend.h"

#include "frame/port_handle.h"

namespace tlmpu {
uint32_t NetworkOpen(PortHandle* handle) {
  return StoreFailure(handle, PU_ERR_FAILED);
}
uint32_t NetworkClose(PortHandle* handle) {
  (void)handle;
  return 1;  // nothing is ever open
}
uint32_t NetworkDeviceId(PortHandle* handle, uint8_t*, uint32_t, uint32_t*) {
  return StoreFailure(handle, PU_ERR_FAILED);
}
uint32_t NetworkRead(PortHandle* handle, uint8_t*, uint32_t, uint32_t*) {
  return StoreFailure(handle, PU_ERR_FAILED);
}
uint32_t NetworkWrite(PortHandle* handle, const uint8_t*, uint32_t, uint32_t*) {
  return StoreFailure(handle, PU_ERR_FAILED);
}
uint32_t NetworkReset(PortHandle* handle) {
  return StoreFailure(handle, PU_ERR_FAILED);
}

}  // namespace tlmpu
