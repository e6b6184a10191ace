// The cross-process port lock of generations 2 and 4.
//
// A port is held by one handle in the whole system. Two layers mark it: the
// port mutex, a named global mutex whose mere existence marks the port as
// held (it is never owned or waited for), and, for USB class-driver ports,
// a bit in the session's shared port table. The guard mutex serialises
// taking and giving back among the processes of a session. A held port is
// refused at once; nothing waits for it to come free.
//
// The object names are part of the package's interface: other components
// open them by name.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct PortHandle;

namespace tlmpu {

constexpr const char* kShareGuardName = "TLMSHARE_MUTEX";
constexpr const char* kPortTableName = "objectfilename_tlmshare";
constexpr DWORD kPortTableSize = 156;

// Takes the lock for the handle's port; 0 with the reason in lastError
// (PU_ERR_PORT_IN_USE, PU_ERR_LOCK_SETUP, PU_ERR_FAILED or a system code)
// and nothing left behind. A null handle gives 0 and changes nothing.
uint32_t AcquirePortLock(PortHandle* handle);
// Gives the lock back; always 1.
uint32_t ReleasePortLock(PortHandle* handle);
// Closes the handle's shared port-table handle if it still holds one.
void ClosePortTable(PortHandle* handle);

// ---- inner steps, exposed for their tests

HANDLE EnterShareGuard();
void LeaveShareGuard(HANDLE guard);

// Adler-32 over the UTF-16LE form of the name (converted from the ANSI code
// page), its sums reduced once at the end. 0 when the name cannot be converted.
uint32_t PortNameChecksum(const char* portName, uint32_t* checksum);
// "Global\objectfilemutex_tlmshare-<first 8 characters, '\' as '_'>-<checksum>"
// into `name` of `size` bytes; 0 when it cannot be built or does not fit.
uint32_t BuildPortMutexName(const char* portName, char* name, size_t size);
// Creates the port mutex; null with PU_ERR_PORT_IN_USE or PU_ERR_LOCK_SETUP
// as the thread's last error.
HANDLE CreatePortMutex(const char* portName);

HANDLE OpenPortTable();
// Set or clear the port's bit; 0 with a code as the thread's last error.
uint32_t MarkPortInTable(const char* portName);
uint32_t ClearPortInTable(const char* portName);

}  // namespace tlmpu
