// Detection of the command sets a printer announces in the CMD field of its
// device ID. A name counts only as a whole element of the field's
// comma-separated list, read up to the field's closing ';'.
#pragma once

#include <cstdint>

namespace tlmpu {

enum class CommandSet {
  kPli,      // PLI data through the ZUZA status exchange
  kIvecPli,  // PLI, with the status report before a PLI request through IVEC
  kIvec,     // ZUZA traffic must be framed by an IVEC job
};

// 1 when the maker's printer (device ID with "MFG:Talvo;") lists `set`, or,
// for kPli with `useModelTable`, when its model's flags in the built-in
// database grant PLI. 0 otherwise, with PU_ERR_COMMAND_SET_MISSING as the
// thread's last error. A null device ID answers 0.
uint32_t HasCommandSet(const char* deviceId, CommandSet set, bool useModelTable);

inline uint32_t HasPliCommand(const char* deviceId, bool useModelTable) {
  return HasCommandSet(deviceId, CommandSet::kPli, useModelTable);
}
inline uint32_t HasIvecPliCommand(const char* deviceId) {
  return HasCommandSet(deviceId, CommandSet::kIvecPli, false);
}
inline uint32_t HasIvecCommand(const char* deviceId) {
  return HasCommandSet(deviceId, CommandSet::kIvec, false);
}

}  // namespace tlmpu
