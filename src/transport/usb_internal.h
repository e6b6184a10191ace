// Pieces shared by the files of the USB class driver backend.
#pragma once

#include <cstdint>

#include "frame/port_handle.h"

namespace tlmpu {

// Opens the device file if this handle has none open.
uint32_t UsbEnsureOpen(PortHandle* handle);

// Whether the request behind an overlapped record was left outstanding by
// its call (ERROR_IO_PENDING) or failed inside it.
enum class RequestState { kPending, kFailedInCall };

// Cancels the requests outstanding on the device file. For a pending request
// it then waits until it has completed, so its record and event may be
// released or reused; a request that failed inside its call has nothing to
// wait for, and waiting on its record could block for ever.
void UsbCancelAndSettle(PortHandle* handle, OVERLAPPED* overlapped, RequestState state);

}  // namespace tlmpu
