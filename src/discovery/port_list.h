// The pieces the working port searches share: the caller's output list and
// the print spooler's list of ports.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace tlmpu {

// The caller's list: port names each followed by '\', zero-terminated;
// *count is its length without the terminator.
struct WorkingPortList {
  char* buffer;
  uint32_t size;
  uint32_t* count;
};

// Appends `name` and its '\' at *count. 1 when added; 0, with nothing
// changed, when the name, the '\' and the terminator do not fit in `size`.
uint32_t AppendPortName(const char* name, char* buffer, uint32_t size, uint32_t* count);
inline uint32_t AppendPortName(const char* name, const WorkingPortList& list) {
  return AppendPortName(name, list.buffer, list.size, list.count);
}

// The local spooler's ports at level 2, in the spooler's order, in one
// heap block owned by the list.
struct SpoolerPortList {
  const PORT_INFO_2A* ports;
  DWORD count;
};

// false when the list cannot be read or holds no port; nothing is then held.
bool ReadSpoolerPorts(SpoolerPortList* list);
void FreeSpoolerPorts(SpoolerPortList* list);

}  // namespace tlmpu
