// The printer's command sets as classified once per handle and kept in its
// commandSetClass and ivecSupport fields. The cache survives puRefreshPort;
// only a reclassification request discards it.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// Values of PortHandle::commandSetClass.
constexpr uint32_t kCommandSetClassUnknown = 0;
constexpr uint32_t kCommandSetClassNeither = 1;
constexpr uint32_t kCommandSetClassPli = 2;
constexpr uint32_t kCommandSetClassIvecPli = 3;

// Values of PortHandle::ivecSupport.
constexpr uint32_t kIvecSupportUnknown = 0;
constexpr uint32_t kIvecSupportAbsent = 1;
constexpr uint32_t kIvecSupportPresent = 2;

// Classifies the printer from `deviceId`, or from the device ID read with
// puDeviceID when it is null; IVECPLI takes precedence over PLI. 0 when the
// device ID cannot be read (or the handle is null), both fields untouched.
uint32_t ClassifyCommandSets(PortHandle* handle, const char* deviceId, bool useModelTable);

// The cached queries classify on first use and answer 0 for a null handle
// or a classification that could not read the device ID.

// Whether the printer delivers PLI (class PLI or IVECPLI). With `reclassify`
// the cache is discarded first and rebuilt with the model table consulted.
uint32_t IsPliCapable(PortHandle* handle, const char* deviceId, bool reclassify);
uint32_t IsIvecPli(PortHandle* handle, const char* deviceId);
uint32_t IsIvec(PortHandle* handle, const char* deviceId);

}  // namespace tlmpu
