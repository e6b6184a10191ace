// The session's shared port table, in port_table.cpp: 156 bytes of
// little-endian words, one bit per held USB class-driver port.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct PortHandle;

namespace tlmpu {

constexpr const char* kPortTableName = "objectfilename_tlmshare";
constexpr DWORD kPortTableSize = 156;

// Opens the table, creating it zero-filled if this is the first open in the
// session; null when it cannot be had.
HANDLE OpenPortTable();
// Set or clear the port's bit; 0 with a code as the thread's last error.
uint32_t MarkPortInTable(const char* portName);
uint32_t ClearPortInTable(const char* portName);
// Closes the handle's shared port-table handle if it still holds one.
void ClosePortTable(PortHandle* handle);

}  // namespace tlmpu
