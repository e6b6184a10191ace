// The names of the port lock's shared objects, which the library publishes
// for other components: the per-port mutex "Global\objectfilemutex_tlmshare-
// <first 8 characters>-<checksum>", the session's port table and its guard.
#pragma once

#include <string>

namespace tlmpu_tool {

inline constexpr const char* kPortTableName = "objectfilename_tlmshare";
inline constexpr const char* kShareGuardName = "TLMSHARE_MUTEX";
inline constexpr size_t kPortTableBytes = 156;

// The port mutex name of `portName`. The checksum is taken over the name's
// UTF-16 form; bytes above 0x7F are widened as Latin-1, which matches the
// system's ANSI conversion for the ASCII names ports have.
std::string PortMutexName(const std::string& portName);

}  // namespace tlmpu_tool
