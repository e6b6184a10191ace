// Registry keys of the simulated machine: each open key is a set of named
// values, counted while open so tests can see that every key was closed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "win32_errors.h"

// Registry value types.
#ifndef REG_SZ
#define REG_SZ 1u
#endif
#ifndef REG_BINARY
#define REG_BINARY 3u
#endif
#ifndef REG_DWORD
#define REG_DWORD 4u
#endif

namespace winsim {

struct RegistryValue {
  DWORD type;
  std::vector<BYTE> bytes;
};
using RegistryValues = std::map<std::string, RegistryValue>;

// A new open key holding `values`, opened with the access mask `access`:
// RegQueryValueExA through it needs the right to query values.
HKEY OpenRegistryKey(RegistryValues values, REGSAM access = KEY_READ);

}  // namespace winsim
