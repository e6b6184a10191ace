// The calls into a bound network port library. Each is refused without
// calling the library when a binding, the port or a buffer is missing (the
// thread's last error is then ERROR_INVALID_PARAMETER, except for the reset,
// which sets nothing); a non-zero result of the library becomes the thread's
// last error. All return true on success.
#pragma once

#include "transport/network_binding.h"

namespace tlmpu {

// Succeeds only if the library returns 0 and a port; `port` is set then.
bool CallNetworkOpenPort(const NetworkBinding* binding, LPCSTR portName, HANDLE* port);
bool CallNetworkClosePort(const NetworkBinding* binding, HANDLE port);
bool CallNetworkWritePort(const NetworkBinding* binding, HANDLE port, const BYTE* data,
                          DWORD length, DWORD* written);
bool CallNetworkReadPort(const NetworkBinding* binding, HANDLE port, BYTE* buffer, DWORD length,
                         DWORD* read);
bool CallNetworkGetDeviceId(const NetworkBinding* binding, HANDLE port, BYTE* buffer, DWORD length,
                            DWORD* returned);
bool CallNetworkResetPort(const NetworkBinding* binding, HANDLE port);

}  // namespace tlmpu
