// The names of the port lock's shared objects, which the library publishes
// for other components: the per-port mutex "Global\objectfilemutex_tlmshare-
// <first 8 characters>-<checksum>", the session's port table and its guard.
#pragma once

#include <string>

namespace tlmpu_tool {

inline constexpr const char* kPortTableName = "objectfilename_tlmshare";
inline constexpr const char* kShareGuardName = "TLMSHARE_MUTEX";
inline constexpr size_t kPortTableBytes = 156;

// The port mutex name of `portName`: the checksum is taken over the name's
// UTF-16 form as the system's ANSI code page gives it, so every byte maps as
// it does for the library. Empty when the system cannot convert the name
// (then the library cannot lock the port either).
std::string PortMutexName(const std::string& portName);

}  // namespace tlmpu_tool
