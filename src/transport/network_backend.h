// The network port library transport of "TLVKNP_" ports (generations 2 and
// 4). All return 1 or 0; every failure stores PU_ERR_FAILED in lastError.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

uint32_t NetworkOpen(PortHandle* handle);
uint32_t NetworkClose(PortHandle* handle);
uint32_t NetworkDeviceId(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t NetworkRead(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);
// Hands at most 4096 bytes to the library per call.
uint32_t NetworkWrite(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t* count);
uint32_t NetworkReset(PortHandle* handle);

}  // namespace tlmpu
