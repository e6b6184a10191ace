/*
 * Reads and changes a shared table, and looks up mutexes, purely by object name. Each function
 * opens its own handle and closes it before returning, so nothing is held between calls. The open
 * never creates the table: it must exist already, or the Win32 error comes back.
 */
#include "runner/wine_objects.h"

#include <cstdio>
#include <cstdint>
#include <cstring>

namespace wine_test {

DWORD ReadPortTable(PortTableWords& words) {
  HANDLE table = OpenFileMappingA(FILE_MAP_READ, FALSE, kPortTableObjectName);
  if (table == nullptr)
    return GetLastError();
  void* view = MapViewOfFile(table, FILE_MAP_READ, 0, 0, kPortTableBytes);
  if (view == nullptr) {
    DWORD error = GetLastError();
    CloseHandle(table);
    return error;
  }
  std::memcpy(words.data(), view, kPortTableBytes);
  UnmapViewOfFile(view);
  CloseHandle(table);
  return 0;
}

// Neither argument is checked: `word` must be below 39 (156 bytes / 4) and `bit` below 32. Other
// bits of the word are kept.
DWORD SetPortTableBit(unsigned word, unsigned bit) {
  HANDLE table = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kPortTableObjectName);
  if (table == nullptr)
    return GetLastError();
  auto* view =
      static_cast<DWORD*>(MapViewOfFile(table, FILE_MAP_ALL_ACCESS, 0, 0, kPortTableBytes));
  if (view == nullptr) {
    DWORD error = GetLastError();
    CloseHandle(table);
    return error;
  }
  view[word] |= DWORD{1} << bit;
  UnmapViewOfFile(view);
  CloseHandle(table);
  return 0;
}

std::string FormatPortTable(const PortTableWords& words) {
  std::string text;
  for (DWORD word : words) {
    // Room for a space, eight hex digits and the terminator.
    char part[12];
    std::snprintf(part, sizeof part, "%s%lx", text.empty() ? "" : " ",
                  static_cast<unsigned long>(word));
    text += part;
  }
  return text;
}

// The checksum covers the whole name, the readable prefix only its start. For "A" the bytes are 41
// 00: s1 goes 1, 66, 66 and s2 goes 0, 66, 132, so the name ends in "-A-00840042".
std::string PortMutexName(const char* portName) {
  WCHAR wide[512] = {};
  int units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, portName, -1, wide, 512);
  uint32_t s1 = 1;
  uint32_t s2 = 0;
  // `units` counts the terminating null, which must stay out of the sum.
  for (int i = 0; i + 1 < units; ++i) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(wide[i] & 0xFF),
                                    static_cast<unsigned char>(wide[i] >> 8)};
    for (unsigned char b : bytes) {
      s1 = (s1 + b) % 65521;
      s2 = (s2 + s1) % 65521;
    }
  }
  std::string prefix(portName, strnlen(portName, 8));
  // A backslash after "Global\" is not allowed in an object name. The sum above was taken before
  // this replacement.
  for (char& c : prefix) {
    if (c == '\\')
      c = '_';
  }
  char name[300];
  std::snprintf(name, sizeof name, "Global\\objectfilemutex_tlmshare-%s-%08lx", prefix.c_str(),
                static_cast<unsigned long>((s2 << 16) | s1));
  return name;
}

bool MutexExists(const char* name) {
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
  if (mutex == nullptr)
    return false;
  CloseHandle(mutex);
  return true;
}

}  // namespace wine_test
