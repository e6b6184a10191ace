#include "share/port_lock.h"

#include "base/port_handle.h"
#include "base/port_names.h"
#include "base/scoped_handle.h"
#include "share/port_mutex.h"
#include "share/port_table.h"
#include "share/share_guard.h"

namespace tlmpu {

// On every failure the guards give back, in this order, the table handle,
// the port mutex and the share guard.
uint32_t AcquirePortLock(PortHandle* handle) {
  if (handle == nullptr)
    return 0;
  ShareGuardScope guard;
  if (!guard.held())
    return FailWith(handle, PU_ERR_PORT_IN_USE);

  ScopedHandle mutex(CreatePortMutex(handle->portName));
  if (mutex.get() == nullptr)
    return StoreFailure(handle, GetLastError());
  // Only USB class-driver ports take a bit in the table.
  if (ParseUsbPortName(handle->portName) == -1) {
    handle->portTableMapping = nullptr;
    handle->portMutex = mutex.release();
    return 1;
  }
  ScopedHandle table(OpenPortTable());
  if (table.get() == nullptr)
    return StoreFailure(handle, PU_ERR_FAILED);
  if (!MarkPortInTable(handle->portName))
    return StoreFailure(handle, GetLastError());
  handle->portTableMapping = table.release();
  handle->portMutex = mutex.release();
  return 1;
}

uint32_t ReleasePortLock(PortHandle* handle) {
  if (handle == nullptr)
    return 1;
  ShareGuardScope guard;               // without a guard, go on regardless
  ClearPortInTable(handle->portName);  // a network port has no bit: nothing changes
  ClosePortTable(handle);
  if (handle->portMutex != nullptr) {
    CloseHandle(handle->portMutex);
    handle->portMutex = nullptr;
  }
  return 1;
}

}  // namespace tlmpu
