// Kernel objects whose waits the host decides instead of the virtual clock:
// named mutexes are shared with other processes, so a wait on one may have
// to wait for another process in real time.
#pragma once

#include "kernel_objects.h"

namespace winsim {

struct HostWaitObject : KernelObject {
  // The whole of WaitForSingleObject for this object: a WAIT_ value, and the
  // thread's last error set on WAIT_FAILED.
  virtual DWORD WaitOnHost(DWORD milliseconds) = 0;
};

}  // namespace winsim
