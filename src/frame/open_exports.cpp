// puOpenPort and puClose.
#include "frame/handle_lifetime.h"
#include "base/port_handle.h"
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
  // The order matters: the name's kind is checked before anything is copied, and routing reads the
  // copy in portName, not the caller's string.
  if (CheckPortKindForOpen(handle, portName) && CopyPortName(handle, portName) &&
      OpenPortForHandle(handle)) {
    return handle;
  }
  // Read the code now, since destroying the handle frees the record that holds it.
  uint32_t code = handle->lastError;
  DestroyPortHandle(handle);
  FailWith(nullptr, code);  // the handle is gone: the thread alone hears why
  return nullptr;
}

extern "C" uint32_t PU_CALL puClose(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);
  // The result is ignored: the handle is destroyed and 1 returned either way.
  ClosePortForHandle(handle);
  DestroyPortHandle(handle);
  return 1;
}
