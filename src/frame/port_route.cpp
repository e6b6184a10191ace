#include "frame/port_route.h"

#include "base/port_handle.h"
#include "base/port_names.h"

namespace tlmpu {

PortRoute RoutePort(PortHandle* handle, OnGenerationOne offered) {
  switch (handle->platformGeneration) {
    case PU_PLATFORM_9X:
      // Tested before the name, so an operation not offered reports the platform even for an
      // unsupported port.
      if (offered == OnGenerationOne::kNotOffered) {
        StoreFailure(handle, PU_ERR_UNSUPPORTED_PLATFORM);
        return PortRoute::kNone;
      }
      if (IsMonitorUsbPortName(handle->portName))
        return PortRoute::kMonitor;
      break;
    case PU_PLATFORM_2000:
    case PU_PLATFORM_XP:
      if (ParseUsbPortName(handle->portName) != -1)
        return PortRoute::kUsb;
      if (ParseNetworkPortName(handle->portName) != -1)
        return PortRoute::kNetwork;
      break;
    default:
      StoreFailure(handle, PU_ERR_UNSUPPORTED_PLATFORM);
      return PortRoute::kNone;
  }
  // Reached by the breaks above, when the generation is known but the name matches none of its
  // kinds.
  StoreFailure(handle, PU_ERR_UNSUPPORTED_PORT);
  return PortRoute::kNone;
}

bool UsesPortLock(const PortHandle* handle) {
  return handle->platformGeneration == PU_PLATFORM_2000 ||
         handle->platformGeneration == PU_PLATFORM_XP;
}

}  // namespace tlmpu
