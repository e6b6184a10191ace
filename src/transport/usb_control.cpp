// Control requests to the USB printer class driver: device ID, status, soft
// reset and the vendor requests.
#include <cstring>

#include "transport/usb_control.h"

#include "transport/usb_device.h"

namespace tlmpu {
namespace {

// The class driver's published control codes (all buffered).
constexpr DWORD kIoctlQueryDeviceId = 0x16000C;
constexpr DWORD kIoctlGetLptStatus = 0x220030;
constexpr DWORD kIoctlVendorSet = 0x220038;
constexpr DWORD kIoctlVendorGet = 0x22003C;
constexpr DWORD kIoctlSoftReset = 0x220040;

constexpr uint8_t kVendorResetRequest = 0x71;

// Sends one control request with `event` in its overlapped record and waits
// for it without time limit; on failure the request is settled and the
// count is 0.
bool SendAndWait(PortHandle* handle, HANDLE event, DWORD code, const void* input, DWORD inputLength,
                 void* output, DWORD outputLength, DWORD* returned) {
  OVERLAPPED overlapped;
  std::memset(&overlapped, 0, sizeof overlapped);
  overlapped.hEvent = event;
  bool done = DeviceIoControl(handle->transportHandle, code, const_cast<void*>(input), inputLength,
                              output, outputLength, returned, &overlapped) != 0;
  RequestState state = RequestState::kFailedInCall;
  if (!done && GetLastError() == ERROR_IO_PENDING) {
    state = RequestState::kPending;
    done = WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0 &&
           GetOverlappedResult(handle->transportHandle, &overlapped, returned, FALSE) != 0;
  }
  if (!done) {
    StoreFailure(handle, PU_ERR_DEVICE_IO);
    UsbCancelAndSettle(handle, &overlapped, state);
    *returned = 0;
  }
  return done;
}

// Runs one control request. The device file is closed after it unless a
// write is outstanding. 1 with the count returned; 0 with the reason in
// lastError and the count 0.
uint32_t ControlRequest(PortHandle* handle, DWORD code, const void* input, DWORD inputLength,
                        void* output, DWORD outputLength, DWORD* returned, OnNoEvent onNoEvent) {
  *returned = 0;
  return UsbRequestWithEvent(handle, onNoEvent, [&](HANDLE event) {
    return SendAndWait(handle, event, code, input, inputLength, output, outputLength, returned);
  });
}

}  // namespace

uint32_t UsbGetDeviceId(PortHandle* handle, uint8_t* buffer, uint32_t size, uint32_t* count) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (buffer == nullptr || size < 3 || count == nullptr) {
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  *count = 0;
  DWORD returned = 0;
  if (!ControlRequest(handle, kIoctlQueryDeviceId, nullptr, 0, buffer, size - 1, &returned,
                      OnNoEvent::kCloseIdle))
    return 0;
  // The text is always terminated inside the buffer.
  if (returned > size - 1)
    returned = size - 1;
  buffer[returned] = 0;
  *count = returned;
  return 1;
}

uint32_t UsbGetStatus(PortHandle* handle, uint8_t* buffer, uint32_t size, uint32_t* count) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (buffer == nullptr || size < 1 || count == nullptr) {
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  *count = 0;
  DWORD returned = 0;
  if (!ControlRequest(handle, kIoctlGetLptStatus, nullptr, 0, buffer, size, &returned,
                      OnNoEvent::kCloseIdle))
    return 0;
  *count = returned;
  return 1;
}

uint32_t UsbSoftReset(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  DWORD returned = 0;
  return ControlRequest(handle, kIoctlSoftReset, nullptr, 0, nullptr, 0, &returned,
                        OnNoEvent::kCloseIdle);
}

uint32_t UsbVendorSet(PortHandle* handle, const uint8_t* buffer, uint32_t length) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (buffer == nullptr || length < 3) {
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  DWORD returned = 0;
  return ControlRequest(handle, kIoctlVendorSet, buffer, length, nullptr, 0, &returned,
                        OnNoEvent::kLeaveOpen);
}

uint32_t UsbVendorGet(PortHandle* handle, uint8_t request, uint16_t value, uint8_t* buffer,
                      uint32_t size, uint32_t* count) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (buffer == nullptr || size < 1 || count == nullptr) {
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  const uint8_t input[3] = {request, static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value & 0xFF)};
  std::memset(buffer, 0, size);
  if (!UsbEnsureOpen(handle))
    return 0;
  DWORD returned = 0;
  uint32_t result = ControlRequest(handle, kIoctlVendorGet, input, sizeof input, buffer, size,
                                   &returned, OnNoEvent::kLeaveOpen);
  *count = returned;
  return result;
}

uint32_t UsbVendorReset(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  // The same as pulowSetVendorRequest(handle, request, 3, 0x71, 0) on this
  // route: the export would only write the header bytes the buffer holds.
  const uint8_t request[3] = {kVendorResetRequest, 0, 0};
  return UsbVendorSet(handle, request, sizeof request);
}

}  // namespace tlmpu
