#include "frame/port_handle.h"

#include <cstring>

#include "frame/heap_block.h"
#include "frame/port_names.h"

namespace tlmpu {

int32_t DerivePlatformGeneration(uint32_t major, uint32_t minor, uint32_t platformId) {
  if (major == 4 && platformId == VER_PLATFORM_WIN32_WINDOWS)
    return PU_PLATFORM_9X;
  if (major == 5 && minor == 0 && platformId == VER_PLATFORM_WIN32_NT)
    return PU_PLATFORM_2000;
  if (major == 5 && minor > 0 && platformId == VER_PLATFORM_WIN32_NT)
    return PU_PLATFORM_XP;
  // The platform id is not tested here, so 6.1 and 10.0 both count as PU_PLATFORM_XP.
  if (major > 5)
    return PU_PLATFORM_XP;
  return 0;
}

uint32_t CheckPortKindForOpen(PortHandle* handle, const char* portName) {
  switch (handle->platformGeneration) {
    case PU_PLATFORM_9X:
      if (IsMonitorUsbPortName(portName))
        return 1;
      break;
    case PU_PLATFORM_2000:
    case PU_PLATFORM_XP:
      if (ParseUsbPortName(portName) != -1)
        return 1;
      // Network names need the caller's consent through PU_OPEN_ALLOW_NETWORK; RoutePort does not
      // look at this flag, so the refusal has to happen here.
      if ((handle->openFlags & PU_OPEN_ALLOW_NETWORK) != 0 && ParseNetworkPortName(portName) != -1)
        return 1;
      break;
    default:
      return StoreFailure(handle, PU_ERR_UNSUPPORTED_PLATFORM);
  }
  return StoreFailure(handle, PU_ERR_UNSUPPORTED_PORT);
}

uint32_t CopyPortName(PortHandle* handle, const char* portName) {
  size_t length = std::strlen(portName);
  auto* copy = static_cast<char*>(AllocZeroed(length + 1));
  if (copy == nullptr)
    return StoreFailure(handle, PU_ERR_NO_MEMORY);
  // The terminator is not copied: the block is one byte longer than the name and already
  // zero-filled.
  std::memcpy(copy, portName, length);
  handle->portName = copy;
  return 1;
}

uint32_t FailWith(PortHandle* handle, uint32_t code) {
  if (handle != nullptr)
    handle->lastError = code;
  SetLastError(code);
  return 0;
}

uint32_t StoreFailure(PortHandle* handle, uint32_t code) {
  if (handle != nullptr)
    handle->lastError = code;
  return 0;
}

uint32_t ReportStoredError(PortHandle* handle) {
  SetLastError(handle->lastError);
  return 0;
}

uint32_t FailAfterRefresh(PortHandle* handle) {
  const uint32_t code = handle->lastError;
  puRefreshPort(handle);
  return FailWith(handle, code);
}

}  // namespace tlmpu
