// Opening, closing and routing the transport of a handle by its platform
// generation and port kind.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// The open sequence run by the open exports once the handle exists and the
// port name is copied: takes the port lock where the generation uses one and
// opens the transport. 0 with the reason in lastError; the caller destroys
// the handle.
uint32_t OpenPortForHandle(PortHandle* handle);

// Opens or closes the handle's transport by its route: the monitor port on
// generation 1, the USB device file or the network port on 2 and 4. A null
// handle gives 0 with PU_ERR_FAILED as the thread's last error.
uint32_t OpenTransport(PortHandle* handle);
uint32_t CloseTransport(PortHandle* handle);

// The locked open sequences of generations 2 and 4: take the port lock,
// then prove the USB device opens / open the network port and check it.
// On failure the lock is given back and lastError keeps the reason.
uint32_t OpenUsbPortLocked(PortHandle* handle);
uint32_t OpenNetworkPortLocked(PortHandle* handle);

// Gives back the port lock taken by OpenPortForHandle (generations 2 and 4).
void ReleaseLockForClose(PortHandle* handle);

// At destruction on generation 1: closes a monitor port that is still open
// and unloads the monitor.
void CloseMonitorForDestroy(PortHandle* handle);

}  // namespace tlmpu
