// The cross-process port lock of generations 2 and 4, in port_lock.cpp.
//
// A port is held by one handle in the whole system. Two layers mark it: the
// port mutex (port_mutex.h), a named global mutex whose mere existence marks
// the port as held (it is never owned or waited for), and, for USB
// class-driver ports, a bit in the session's shared port table
// (port_table.h). The share guard (share_guard.h) serialises taking and
// giving back among the processes of a session. A held port is refused at
// once; nothing waits for it to come free.
//
// The object names are part of the package's interface: other components
// open them by name.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// Takes the lock for the handle's port; 0 with the reason in lastError
// (PU_ERR_PORT_IN_USE, PU_ERR_LOCK_SETUP, PU_ERR_FAILED or a system code)
// and nothing left behind. A null handle gives 0 and changes nothing.
uint32_t AcquirePortLock(PortHandle* handle);
// Gives the lock back; always 1.
uint32_t ReleasePortLock(PortHandle* handle);

}  // namespace tlmpu
