// The network port library transport of "TLVKNP_" ports (generations 2 and
// 4). All return 1 or 0; every failure stores PU_ERR_FAILED in lastError, and
// a null handle gives PU_ERR_FAILED as the thread's last error.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// Binds the library and opens the port named by portName: the binding goes
// to networkBinding, the port to transportHandle. On failure nothing stays
// bound.
uint32_t NetworkOpen(PortHandle* handle);
// Closes the port and unbinds the library, whichever of them is there;
// always 1.
uint32_t NetworkClose(PortHandle* handle);
uint32_t NetworkDeviceId(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t NetworkRead(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);
// Hands at most 4096 bytes to the library per call.
uint32_t NetworkWrite(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t* count);
uint32_t NetworkReset(PortHandle* handle);

}  // namespace tlmpu
