// Pieces shared by the files of the USB class driver backend.
#pragma once

#include <cstdint>

#include "frame/port_handle.h"

namespace tlmpu {

// Opens the device file if this handle has none open.
uint32_t UsbEnsureOpen(PortHandle* handle);

// Cancels the requests outstanding on the device file and waits until the
// one behind `overlapped` has completed, so its record and event may be
// released or reused.
void UsbCancelAndSettle(PortHandle* handle, OVERLAPPED* overlapped);

}  // namespace tlmpu
