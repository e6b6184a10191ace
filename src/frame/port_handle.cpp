#include "frame/port_handle.h"

#include <cstring>

#include "frame/heap_block.h"
#include "frame/port_names.h"
#include "frame/transport_dispatch.h"
#include "share/port_lock.h"
#include "transport/device_services.h"

namespace tlmpu {

int32_t DerivePlatformGeneration(uint32_t major, uint32_t minor, uint32_t platformId) {
  if (major == 4 && platformId == VER_PLATFORM_WIN32_WINDOWS)
    return PU_PLATFORM_9X;
  if (major == 5 && minor == 0 && platformId == VER_PLATFORM_WIN32_NT)
    return PU_PLATFORM_2000;
  if (major == 5 && minor > 0 && platformId == VER_PLATFORM_WIN32_NT)
    return PU_PLATFORM_XP;
  if (major > 5)
    return PU_PLATFORM_XP;
  return 0;
}

PortHandle* CreatePortHandle(uint32_t flags) {
  OSVERSIONINFOA version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) {
    FailWith(nullptr, PU_ERR_FAILED);
    return nullptr;
  }
  auto* handle = static_cast<PortHandle*>(AllocZeroed(sizeof(PortHandle)));
  if (handle == nullptr) {
    FailWith(nullptr, PU_ERR_NO_MEMORY);
    return nullptr;
  }
  handle->openFlags = flags;
  handle->signature = kPortHandleSignature;
  handle->version = PU_MODULE_VERSION;
  handle->transportHandle = INVALID_HANDLE_VALUE;
  handle->firstClose = 1;
  handle->platformGeneration = DerivePlatformGeneration(
      version.dwMajorVersion, version.dwMinorVersion, version.dwPlatformId);
  if (handle->platformGeneration == 0) {
    FreeBlock(handle);
    FailWith(nullptr, PU_ERR_UNSUPPORTED_PLATFORM);
    return nullptr;
  }
  if (handle->platformGeneration != PU_PLATFORM_9X && !BindDeviceServices(handle)) {
    FreeBlock(handle);
    FailWith(nullptr, PU_ERR_FAILED);
    return nullptr;
  }
  return handle;
}

void DestroyPortHandle(PortHandle* handle) {
  if (handle == nullptr)
    return;
  if (handle->platformGeneration == PU_PLATFORM_2000 ||
      handle->platformGeneration == PU_PLATFORM_XP) {
    ClosePortTable(handle);
  } else if (handle->platformGeneration == PU_PLATFORM_9X &&
             IsMonitorUsbPortName(handle->portName)) {
    CloseMonitorForDestroy(handle);
  }
  UnbindDeviceServices(handle);
  FreeBlock(handle->devicePath);  // normally freed with the device file already
  FreeBlock(handle->portName);
  FreeBlock(handle->printerInfo);
  FreeBlock(handle);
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
      if ((handle->openFlags & PU_OPEN_ALLOW_NETWORK) != 0 && ParseNetworkPortName(portName) != -1)
        return 1;
      break;
    default:
      handle->lastError = PU_ERR_UNSUPPORTED_PLATFORM;
      return 0;
  }
  handle->lastError = PU_ERR_UNSUPPORTED_PORT;
  return 0;
}

uint32_t CopyPortName(PortHandle* handle, const char* portName) {
  size_t length = std::strlen(portName);
  auto* copy = static_cast<char*>(AllocZeroed(length + 1));
  if (copy == nullptr) {
    handle->lastError = PU_ERR_NO_MEMORY;
    return 0;
  }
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
  handle->lastError = code;
  return 0;
}

uint32_t ReportStoredError(PortHandle* handle) {
  SetLastError(handle->lastError);
  return 0;
}

}  // namespace tlmpu
