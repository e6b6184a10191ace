#include "frame/transport_dispatch.h"

#include "frame/port_handle.h"

namespace tlmpu {

// No transport is wired in yet: every open stops here, cleanly, so the
// caller's failure path releases what the handle holds.
uint32_t OpenPortForHandle(PortHandle* handle) {
  handle->lastError = PU_ERR_FAILED;
  return 0;
}

uint32_t CloseTransport(PortHandle* handle) {
  (void)handle;
  return 1;
}

void ReleaseLockForClose(PortHandle* handle) { (void)handle; }

void CloseMonitorForDestroy(PortHandle* handle) {
  if (handle->monitorModule != nullptr) {
    FreeLibrary(handle->monitorModule);
    handle->monitorModule = nullptr;
  }
}

}  // namespace tlmpu
