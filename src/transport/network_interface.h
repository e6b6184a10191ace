// The network port library "TLMNPPM.DLL" as the library calls it: its two
// entries and the interface table the first one returns. Every call crosses
// into the library's module and so uses the system's calling convention.
// Each table call returns 0 for success and the library's own error code
// otherwise.
#pragma once

#include <cstddef>

#include "platform/win32.h"

namespace tlmpu {

typedef DWORD(WINAPI* NetworkOpenPortFn)(HANDLE* port, LPCSTR portName, DWORD options);
// Takes the address of the variable that holds the port.
typedef DWORD(WINAPI* NetworkClosePortFn)(HANDLE* port);
typedef DWORD(WINAPI* NetworkWritePortFn)(HANDLE port, const BYTE* data, DWORD length,
                                          LPDWORD written);
typedef DWORD(WINAPI* NetworkReadPortFn)(HANDLE port, BYTE* buffer, DWORD length, LPDWORD read);
// Fills the buffer with the printer's IEEE 1284 device ID text.
typedef DWORD(WINAPI* NetworkGetDeviceIdFn)(HANDLE port, BYTE* buffer, DWORD length,
                                            LPDWORD returned);
typedef DWORD(WINAPI* NetworkResetPortFn)(HANDLE port);

// Owned by the library module and only read here. Its words are 32 bits on
// 32-bit Windows and pointer-sized elsewhere.
struct NetworkPortInterface {
  ULONG_PTR size;      // bytes of the table, at least kNetworkInterfaceMinimumSize
  ULONG_PTR reserved;  // the library's own; not used
  NetworkOpenPortFn openPort;
  NetworkClosePortFn closePort;
  NetworkWritePortFn writePort;
  NetworkReadPortFn readPort;
  NetworkGetDeviceIdFn getDeviceId;
  NetworkResetPortFn resetPort;
};

// Eight words: a table that does not reach resetPort is refused.
constexpr size_t kNetworkInterfaceMinimumSize = 8 * sizeof(ULONG_PTR);
static_assert(sizeof(NetworkPortInterface) == kNetworkInterfaceMinimumSize, "one word per entry");

// "InitializeVKNPAP" takes the module handle of the calling process's
// executable; "UninitializeVKNPAP" takes nothing.
typedef NetworkPortInterface*(WINAPI* InitializeVknpapFn)(HMODULE executable);
typedef DWORD(WINAPI* UninitializeVknpapFn)(void);

}  // namespace tlmpu
