// The 32-bit record other components of the driver package are given:
// checked when the library is built for 32-bit Windows (see the top
// CMakeLists.txt), where pointers and OVERLAPPED have their 32-bit sizes.
#include <cstddef>

#include "base/port_handle.h"

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(OVERLAPPED) == 20, "32-bit overlapped record");
static_assert(offsetof(PortHandle, commandBuffer) == 36, "32-bit handle layout");
static_assert(offsetof(PortHandle, writeOverlapped) == 4236, "32-bit handle layout");
static_assert(offsetof(PortHandle, responseBuffer) == 8368, "32-bit handle layout");
static_assert(offsetof(PortHandle, responseDirtyEnd) == 73928, "32-bit handle layout");
static_assert(offsetof(PortHandle, ivecHeldOffset) == 73932, "32-bit handle layout");
static_assert(sizeof(PortHandle) == 73948, "32-bit handle layout");
#endif
