// puOpenPort and puClose.
#include "frame/port_handle.h"
#include "frame/transport_dispatch.h"

using namespace tlmpu;

extern "C" PortHandle* PU_CALL puOpenPort(const char* portName, uint32_t flags) {
  if (portName == nullptr) {
    FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);
    return nullptr;
  }
  PortHandle* handle = CreatePortHandle(flags);
  if (handle == nullptr)
    return nullptr;
  if (CheckPortKindForOpen(handle, portName) && CopyPortName(handle, portName) &&
      OpenPortForHandle(handle)) {
    return handle;
  }
  uint32_t code = handle->lastError;
  DestroyPortHandle(handle);
  SetLastError(code);
  return nullptr;
}

extern "C" uint32_t PU_CALL puClose(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);
  CloseTransport(handle);
  if (handle->platformGeneration == PU_PLATFORM_2000 ||
      handle->platformGeneration == PU_PLATFORM_XP)
    ReleaseLockForClose(handle);
  DestroyPortHandle(handle);
  return 1;
}
