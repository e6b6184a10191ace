#include "share/port_mutex.h"

#include <cstring>

#include "base/bounded_format.h"
#include "base/heap_block.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu {
namespace {
constexpr size_t kPrefixLength = 8;
constexpr size_t kMutexNameSize = 256;
constexpr uint32_t kAdlerModulus = 65521;
}  // namespace

uint32_t PortNameChecksum(const char* portName, uint32_t* checksum) {
  int units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, portName, -1, nullptr, 0);
  if (units <= 0)
    return 0;
  auto* wide = static_cast<WCHAR*>(AllocZeroed(static_cast<size_t>(units) * sizeof(WCHAR)));
  if (wide == nullptr)
    return 0;
  int converted = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, portName, -1, wide, units);
  if (converted <= 0) {
    FreeBlock(wide);
    return 0;
  }
  // Zero high bytes count too: "A" gives bytes 41 00, so s1 ends at 66, s2 at 66 + 66 = 132, and
  // the checksum is 00840042.
  uint32_t s1 = 1;
  uint32_t s2 = 0;
  for (int i = 0; i < converted - 1; ++i) {  // without the terminating zero
    const uint8_t bytes[2] = {static_cast<uint8_t>(wide[i] & 0xFF),
                              static_cast<uint8_t>((wide[i] >> 8) & 0xFF)};
    for (uint8_t b : bytes) {
      s1 += b;
      s2 += s1;
    }
  }
  FreeBlock(wide);
  *checksum = ((s2 % kAdlerModulus) << 16) + (s1 % kAdlerModulus);
  return 1;
}

uint32_t BuildPortMutexName(const char* portName, char* name, size_t size) {
  // The extra byte keeps the prefix terminated when strncpy copies all 8 characters. "\\.\USB001"
  // becomes "__._USB0"; the characters cut off affect only the checksum.
  char prefix[kPrefixLength + 1] = {};
  std::strncpy(prefix, portName, kPrefixLength);
  for (char& c : prefix)
    c = c == '\\' ? '_' : c;
  uint32_t checksum = 0;
  if (!PortNameChecksum(portName, &checksum))
    return 0;
  return BoundedFormat(name, size, "Global\\objectfilemutex_tlmshare-%s-%08x", prefix, checksum) ==
         kFormatOk;
}

HANDLE CreatePortMutex(const char* portName) {
  char name[kMutexNameSize] = {};
  if (!BuildPortMutexName(portName, name, sizeof name)) {
    SetLastError(PU_ERR_LOCK_SETUP);
    return nullptr;
  }
  // A new mutex need not clear the last error, so clear it first: a stale
  // 183 would otherwise refuse a free port.
  SetLastError(ERROR_SUCCESS);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  DWORD error = GetLastError();
  if (mutex == nullptr) {
    // Access denied also means the name exists, held by a process whose mutex this one may not
    // open.
    SetLastError(error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED ? PU_ERR_PORT_IN_USE
                                                                               : PU_ERR_LOCK_SETUP);
    return nullptr;
  }
  // The call succeeded by opening another holder's mutex. Keeping that handle would leave the port
  // marked after the holder closes its own.
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    SetLastError(PU_ERR_PORT_IN_USE);
    return nullptr;
  }
  return mutex;
}

}  // namespace tlmpu
