#include "discovery/port_list.h"

#include <cstring>

#include "base/heap_block.h"

namespace tlmpu {

uint32_t AppendPortName(const char* name, char* buffer, uint32_t size, uint32_t* count) {
  uint64_t length = std::strlen(name);
  uint64_t at = *count;
  // The sum is 64-bit, so a huge *count cannot wrap past the test. "USB001" at 0 needs 8 bytes and
  // leaves *count at 7, where the next name overwrites the terminator.
  if (size < at + length + 2)
    return 0;
  std::memcpy(buffer + at, name, length + 1);
  at += length;
  buffer[at] = '\\';
  buffer[at + 1] = '\0';
  *count = static_cast<uint32_t>(at + 1);
  return 1;
}

bool ReadSpoolerPorts(SpoolerPortList* list) {
  list->ports = nullptr;
  list->count = 0;
  DWORD needed = 0;
  DWORD returned = 0;
  if (!EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return false;
  }
  // Twice the size asked for leaves room for ports added between the calls.
  if (needed > UINT32_MAX / 2)
    return false;
  DWORD size = 2 * needed;
  auto* block = static_cast<BYTE*>(AllocZeroed(size));
  if (block == nullptr)
    return false;
  // The names inside the records point into this same block, so it must outlive every use of them.
  if (!EnumPortsA(nullptr, 2, block, size, &needed, &returned) || returned == 0) {
    FreeBlock(block);
    return false;
  }
  list->ports = reinterpret_cast<const PORT_INFO_2A*>(block);
  list->count = returned;
  return true;
}

void FreeSpoolerPorts(SpoolerPortList* list) {
  FreeBlock(const_cast<PORT_INFO_2A*>(list->ports));
  list->ports = nullptr;
  list->count = 0;
}

}  // namespace tlmpu
