// Registry keys of the simulated machine: each open key is a set of named
// values, counted while open so tests can see that every key was closed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace winsim {

struct RegistryValue {
  DWORD type;
  std::vector<BYTE> bytes;
};
using RegistryValues = std::map<std::string, RegistryValue>;

HKEY OpenRegistryKey(RegistryValues values);

#define REG_SZ 1u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define ERROR_MORE_DATA 234L

}  // namespace winsim
