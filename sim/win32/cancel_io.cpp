// CancelIo: cancels the outstanding requests of a device file. Until device
// files exist in the simulation every handle has nothing outstanding.
#include "kernel_objects.h"
#include "sim_internal.h"

extern "C" BOOL WINAPI CancelIo(HANDLE file) {
  winsim::LogCall("CancelIo");
  if (winsim::FindHandle(file) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
