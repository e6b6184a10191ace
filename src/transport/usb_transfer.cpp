// Data transfers over the USB class driver's device file.
//
// A write that outlasts its time-out stays outstanding: its data lives in
// the handle's staging buffer and its record in the handle, the device file
// stays open, and the next write call settles it instead of sending anything
// new (reporting the earlier chunk's length once it completes).
#include <cstring>

#include "transport/usb_transfer.h"

#include "transport/usb_device.h"

namespace tlmpu {
namespace {

constexpr uint32_t kDefaultReadTimeoutMs = 4000;
constexpr uint32_t kMaxReadTimeoutMs = 30000;
constexpr uint32_t kDefaultWriteTimeoutMs = 2000;
constexpr uint32_t kMaxWriteTimeoutMs = 15000;

uint32_t EffectiveTimeout(uint32_t timeout, uint32_t fallback, uint32_t maximum) {
  return (timeout == 0 || timeout > maximum) ? fallback : timeout;
}

// Waits for the outstanding write and settles it: done (the whole chunk is
// reported), still going after the time-out (stays outstanding), or failed.
uint32_t SettlePendingWrite(PortHandle* handle, uint32_t* count, uint32_t timeout) {
  DWORD wait = WaitForSingleObject(handle->writeEvent, timeout);
  if (wait == WAIT_TIMEOUT) {
    handle->writePending = 1;
    return StoreFailure(handle, PU_ERR_TIMEOUT);
  }
  DWORD written = 0;
  // A write the driver completed with an error must not be reported as sent.
  if (wait == WAIT_OBJECT_0 &&
      GetOverlappedResult(handle->transportHandle, &handle->writeOverlapped, &written, FALSE)) {
    *count = handle->pendingLength;
    handle->writePending = 0;
    handle->firstClose = 0;
    UsbCloseIdle(handle);
    return 1;
  }
  StoreFailure(handle, PU_ERR_DEVICE_IO);
  handle->writePending = 0;
  UsbCancelAndSettle(handle, &handle->writeOverlapped, RequestState::kPending);
  UsbCloseIdle(handle);
  return 0;
}

// Reads once with `event` in the overlapped record, waiting at most the
// effective time-out; a read that does not finish is settled.
bool ReadAndWait(PortHandle* handle, HANDLE event, uint8_t* buffer, uint32_t size, uint32_t* count,
                 uint32_t timeout) {
  OVERLAPPED overlapped;
  std::memset(&overlapped, 0, sizeof overlapped);
  overlapped.hEvent = event;
  DWORD got = 0;
  bool done = ReadFile(handle->transportHandle, buffer, size, &got, &overlapped) != 0;
  RequestState state = RequestState::kFailedInCall;
  if (!done && GetLastError() == ERROR_IO_PENDING) {
    state = RequestState::kPending;
    uint32_t wait = EffectiveTimeout(timeout, kDefaultReadTimeoutMs, kMaxReadTimeoutMs);
    done = WaitForSingleObject(event, wait) == WAIT_OBJECT_0 &&
           GetOverlappedResult(handle->transportHandle, &overlapped, &got, FALSE) != 0;
  }
  if (done) {
    *count = got;
  } else {
    StoreFailure(handle, PU_ERR_DEVICE_IO);
    UsbCancelAndSettle(handle, &overlapped, state);
  }
  return done;
}

}  // namespace

uint32_t UsbRead(PortHandle* handle, uint8_t* buffer, uint32_t size, uint32_t* count,
                 uint32_t timeout) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (buffer == nullptr || size == 0 || count == nullptr) {
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  *count = 0;
  return UsbRequestWithEvent(handle, OnNoEvent::kCloseIdle, [&](HANDLE event) {
    return ReadAndWait(handle, event, buffer, size, count, timeout);
  });
}

uint32_t UsbWrite(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t* count,
                  uint32_t timeout) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (data == nullptr || length == 0 || count == nullptr) {
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  uint32_t wait = EffectiveTimeout(timeout, kDefaultWriteTimeoutMs, kMaxWriteTimeoutMs);
  *count = 0;
  if (!UsbEnsureOpen(handle))
    return 0;
  if (handle->writePending == 1)
    return SettlePendingWrite(handle, count, wait);

  std::memset(&handle->writeOverlapped, 0, sizeof handle->writeOverlapped);
  handle->writeOverlapped.hEvent = handle->writeEvent;
  handle->pendingLength = length < kWriteStagingSize ? length : kWriteStagingSize;
  std::memcpy(handle->writeStaging, data, handle->pendingLength);
  DWORD written = 0;
  if (WriteFile(handle->transportHandle, handle->writeStaging, handle->pendingLength, &written,
                &handle->writeOverlapped)) {
    *count = written;
    UsbCloseIdle(handle);
    return 1;
  }
  if (GetLastError() == ERROR_IO_PENDING)
    return SettlePendingWrite(handle, count, wait);
  StoreFailure(handle, PU_ERR_DEVICE_IO);
  handle->writePending = 0;
  UsbCancelAndSettle(handle, &handle->writeOverlapped, RequestState::kFailedInCall);
  UsbCloseIdle(handle);
  return 0;
}

}  // namespace tlmpu
