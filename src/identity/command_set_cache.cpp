#include "identity/command_set_cache.h"

#include "base/port_handle.h"
#include "identity/command_sets.h"
#include "identity/device_id_text.h"

namespace tlmpu {

uint32_t ClassifyCommandSets(PortHandle* handle, const char* deviceId, bool useModelTable) {
  if (handle == nullptr)
    return 0;
  DeviceIdText read;
  if (deviceId == nullptr) {
    if (!ReadDeviceIdText(handle, &read))
      return 0;
    deviceId = read.text();
  }
  handle->commandSetClass = kCommandSetClassNeither;
  if (HasIvecPliCommand(deviceId))
    handle->commandSetClass = kCommandSetClassIvecPli;
  else if (HasPliCommand(deviceId, useModelTable))
    handle->commandSetClass = kCommandSetClassPli;
  handle->ivecSupport = HasIvecCommand(deviceId) ? kIvecSupportPresent : kIvecSupportAbsent;
  return 1;
}

uint32_t IsPliCapable(PortHandle* handle, const char* deviceId, bool reclassify) {
  if (handle == nullptr)
    return 0;
  if (reclassify) {
    handle->commandSetClass = kCommandSetClassUnknown;
    handle->ivecSupport = kIvecSupportUnknown;
  }
  // The flag also turns on the model table. A printer granted PLI only by its model is therefore
  // cached as kCommandSetClassNeither when first classified without it, and stays so until a call
  // with reclassify set.
  if (handle->commandSetClass == kCommandSetClassUnknown &&
      !ClassifyCommandSets(handle, deviceId, reclassify))
    return 0;
  return handle->commandSetClass == kCommandSetClassPli ||
                 handle->commandSetClass == kCommandSetClassIvecPli
             ? 1
             : 0;
}

uint32_t IsIvecPli(PortHandle* handle, const char* deviceId) {
  if (handle == nullptr)
    return 0;
  if (handle->commandSetClass == kCommandSetClassUnknown &&
      !ClassifyCommandSets(handle, deviceId, false))
    return 0;
  return handle->commandSetClass == kCommandSetClassIvecPli ? 1 : 0;
}

uint32_t IsIvec(PortHandle* handle, const char* deviceId) {
  if (handle == nullptr)
    return 0;
  if (handle->ivecSupport == kIvecSupportUnknown && !ClassifyCommandSets(handle, deviceId, false))
    return 0;
  return handle->ivecSupport == kIvecSupportPresent ? 1 : 0;
}

}  // namespace tlmpu
