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

// Closes the handle's transport; used by puClose (whose result ignores it).
uint32_t CloseTransport(PortHandle* handle);

// Gives back the port lock taken by OpenPortForHandle (generations 2 and 4).
void ReleaseLockForClose(PortHandle* handle);

// At destruction on generation 1: closes a monitor port that is still open
// and unloads the monitor.
void CloseMonitorForDestroy(PortHandle* handle);

}  // namespace tlmpu
