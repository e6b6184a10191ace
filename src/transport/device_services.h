// The device services a handle of generation 2 or 4 binds at creation:
// "SETUPAPI.DLL" with its five device-interface entry points and
// "KERNEL32.DLL" with CancelIo, both from the system directory.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// 1 when all six entry points are bound (nothing is loaded on generation 1);
// otherwise nothing stays loaded and PU_ERR_FAILED is the thread's last
// error. A null handle gives 0 with PU_ERR_INVALID_ARGUMENT.
uint32_t BindDeviceServices(PortHandle* handle);
// Frees both modules if loaded; 1 (0 with PU_ERR_INVALID_ARGUMENT for null).
uint32_t UnbindDeviceServices(PortHandle* handle);

}  // namespace tlmpu
