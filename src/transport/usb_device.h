// The device file of a USB class-driver port ("USBnnn", generations 2 and
// 4), in usb_device.cpp. The device file is opened on demand by each
// operation and closed after it, except while a write is outstanding.
//
// All of the USB backend (usb_device.h, usb_control.h, usb_transfer.h,
// usb_serial.h) returns 1 or 0 with the reason in the handle's lastError; a
// null handle gives 0 with PU_ERR_FAILED as the thread's last error.
#pragma once

#include <cstdint>

#include "base/port_handle.h"
#include "base/scoped_handle.h"

namespace tlmpu {

uint32_t UsbOpenDevice(PortHandle* handle);
uint32_t UsbCloseDevice(PortHandle* handle);
// Closes the device unless a write is outstanding (then 0, nothing done).
uint32_t UsbCloseIdle(PortHandle* handle);
// Opens the device file if this handle has none open.
uint32_t UsbEnsureOpen(PortHandle* handle);

// Whether the request behind an overlapped record was left outstanding by
// its call (ERROR_IO_PENDING) or failed inside it.
enum class RequestState { kPending, kFailedInCall };

// Cancels the requests outstanding on the device file (where the cancel
// cannot be made, closes the file). For a pending request it then waits
// until it has completed, so its record and event may be
// released or reused; a request that failed inside its call has nothing to
// wait for, and waiting on its record could block for ever.
void UsbCancelAndSettle(PortHandle* handle, OVERLAPPED* overlapped, RequestState state);

// What to do with the device file when no event can be had for a request.
enum class OnNoEvent { kCloseIdle, kLeaveOpen };

// Runs one request on the device file, opened if need be: `request(event)`
// with a fresh manual-reset event, true when the request was done. The
// event goes before the device file, which is closed after the request
// unless a write is outstanding. No event: PU_ERR_FAILED, and the file is
// closed as `onNoEvent` says. 1 when done; 0 with the reason in lastError.
template <class Request>
uint32_t UsbRequestWithEvent(PortHandle* handle, OnNoEvent onNoEvent, Request request) {
  if (!UsbEnsureOpen(handle))
    return 0;
  bool done = false;
  {
    ScopedHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (event.get() == nullptr) {
      // Reported as the failure it is.
      StoreFailure(handle, PU_ERR_FAILED);
      if (onNoEvent == OnNoEvent::kCloseIdle)
        UsbCloseIdle(handle);
      return 0;
    }
    done = request(event.get());
  }
  UsbCloseIdle(handle);
  return done ? 1 : 0;
}

}  // namespace tlmpu
