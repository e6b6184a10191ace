#include "share/port_lock.h"

#include "frame/port_handle.h"
#include "frame/port_names.h"

namespace tlmpu {

uint32_t AcquirePortLock(PortHandle* handle) {
  if (handle == nullptr)
    return 0;
  HANDLE guard = EnterShareGuard();
  if (guard == nullptr)
    return FailWith(handle, PU_ERR_PORT_IN_USE);

  HANDLE mutex = CreatePortMutex(handle->portName);
  if (mutex == nullptr) {
    handle->lastError = GetLastError();
    LeaveShareGuard(guard);
    return 0;
  }
  // Only USB class-driver ports take a bit in the table.
  if (ParseUsbPortName(handle->portName) == -1) {
    handle->portTableMapping = nullptr;
    handle->portMutex = mutex;
    LeaveShareGuard(guard);
    return 1;
  }
  HANDLE table = OpenPortTable();
  if (table != nullptr && MarkPortInTable(handle->portName)) {
    handle->portTableMapping = table;
    handle->portMutex = mutex;
    LeaveShareGuard(guard);
    return 1;
  }
  handle->lastError = table == nullptr ? PU_ERR_FAILED : GetLastError();
  if (table != nullptr)
    CloseHandle(table);
  CloseHandle(mutex);
  LeaveShareGuard(guard);
  return 0;
}

uint32_t ReleasePortLock(PortHandle* handle) {
  if (handle == nullptr)
    return 1;
  HANDLE guard = EnterShareGuard();    // without a guard, go on regardless
  ClearPortInTable(handle->portName);  // a network port has no bit: nothing changes
  ClosePortTable(handle);
  if (handle->portMutex != nullptr) {
    CloseHandle(handle->portMutex);
    handle->portMutex = nullptr;
  }
  LeaveShareGuard(guard);
  return 1;
}

}  // namespace tlmpu
