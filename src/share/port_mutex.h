// The port mutex, in port_mutex.cpp: a named global mutex per port whose
// existence marks the port as held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

namespace tlmpu {

// Adler-32 over the UTF-16LE form of the name (converted from the ANSI code
// page), its sums reduced once at the end. 0 when the name cannot be converted.
uint32_t PortNameChecksum(const char* portName, uint32_t* checksum);
// "Global\objectfilemutex_tlmshare-<first 8 characters, '\' as '_'>-<checksum>"
// into `name` of `size` bytes; 0 when it cannot be built or does not fit.
uint32_t BuildPortMutexName(const char* portName, char* name, size_t size);
// Creates the port mutex; null with PU_ERR_PORT_IN_USE or PU_ERR_LOCK_SETUP
// as the thread's last error.
HANDLE CreatePortMutex(const char* portName);

}  // namespace tlmpu
