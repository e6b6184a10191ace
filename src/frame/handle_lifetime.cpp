#include "frame/handle_lifetime.h"

#include <cstring>

#include "base/heap_block.h"
#include "base/port_handle.h"
#include "frame/port_route.h"
#include "frame/transport_dispatch.h"
#include "share/port_table.h"
#include "transport/device_services.h"

namespace tlmpu {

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
  // Zero-filling does not express a closed device file, so this value is set explicitly.
  handle->transportHandle = INVALID_HANDLE_VALUE;
  handle->firstClose = 1;
  handle->platformGeneration = DerivePlatformGeneration(
      version.dwMajorVersion, version.dwMinorVersion, version.dwPlatformId);
  if (handle->platformGeneration == 0) {
    // Nothing else is owned yet, so freeing the record alone is enough.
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
  // The generation picks this step, so it must still be intact here; the record itself goes last.
  if (UsesPortLock(handle))
    ClosePortTable(handle);
  ReleaseBackend(handle);
  UnbindDeviceServices(handle);
  FreeBlock(handle->devicePath);  // normally freed with the device file already
  FreeBlock(handle->portName);
  FreeBlock(handle->printerInfo);
  FreeBlock(handle);
}

}  // namespace tlmpu
