// The locked open sequences of generations 2 and 4, in locked_open.cpp: the
// open operations of the USB and network backend tables.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// Take the port lock, then prove the USB device opens / open the network
// port and check it. On failure the lock is given back and lastError keeps
// the reason.
uint32_t OpenUsbPortLocked(PortHandle* handle);
uint32_t OpenNetworkPortLocked(PortHandle* handle);

}  // namespace tlmpu
