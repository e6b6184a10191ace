// Opening and closing the device file of a USB class-driver port.
#include <cstring>

#include "transport/usb_device.h"

#include "base/heap_block.h"
#include "transport/usb_device_path.h"

namespace tlmpu {
namespace {
constexpr DWORD kCloseSettleMs = 100;
// How long a close waits for a cancelled write before it closes the file
// under it; a cancelled request of this thread completes well within it.
constexpr DWORD kCancelledWriteWaitMs = 500;

// Closes the open device file, after the class driver's settle pause unless
// a write has just completed after waiting.
void CloseDeviceFile(PortHandle* handle) {
  if (handle->transportHandle == INVALID_HANDLE_VALUE)
    return;
  if (handle->firstClose == 1) {
    Sleep(kCloseSettleMs);
  } else {
    handle->firstClose = 1;
  }
  if (CloseHandle(handle->transportHandle))
    handle->transportHandle = INVALID_HANDLE_VALUE;
}

// Ends the outstanding write before its record and event go. CancelIo ends
// only the calling thread's requests, and the write may belong to another
// thread that still lives; closing the device file ends every request on
// it, and the write's completion is awaited before anything is released.
void EndOutstandingWrite(PortHandle* handle) {
  if (handle->cancelIo != nullptr)
    handle->cancelIo(handle->transportHandle);
  if (WaitForSingleObject(handle->writeEvent, kCancelledWriteWaitMs) == WAIT_OBJECT_0)
    return;
  CloseDeviceFile(handle);
  if (handle->transportHandle == INVALID_HANDLE_VALUE)
    WaitForSingleObject(handle->writeEvent, INFINITE);
}
}  // namespace

uint32_t UsbOpenDevice(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  handle->devicePath = FindUsbDevicePath(handle);
  if (handle->devicePath == nullptr) {
    return StoreFailure(handle, PU_ERR_DEVICE_OPEN);
  }
  handle->transportHandle =
      CreateFileA(handle->devicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle->transportHandle == INVALID_HANDLE_VALUE) {
    FreeBlock(handle->devicePath);
    handle->devicePath = nullptr;
    return StoreFailure(handle, PU_ERR_DEVICE_OPEN);
  }
  handle->writePending = 0;
  handle->pendingLength = 0;
  std::memset(&handle->writeOverlapped, 0, sizeof handle->writeOverlapped);
  handle->writeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (handle->writeEvent == nullptr) {
    FreeBlock(handle->devicePath);
    handle->devicePath = nullptr;
    CloseHandle(handle->transportHandle);
    handle->transportHandle = INVALID_HANDLE_VALUE;
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  return 1;
}

// Every close of an open device file pauses 100 ms first, except the one
// right after a write that completed after waiting: the class driver needs
// the pause to settle, a finished write has given it already.
uint32_t UsbCloseDevice(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (handle->writePending == 1) {
    if (WaitForSingleObject(handle->writeEvent, 0) != WAIT_OBJECT_0)
      EndOutstandingWrite(handle);
    handle->writePending = 0;
  }
  if (handle->writeEvent != nullptr && CloseHandle(handle->writeEvent))
    handle->writeEvent = nullptr;
  CloseDeviceFile(handle);
  FreeBlock(handle->devicePath);
  handle->devicePath = nullptr;
  return 1;
}

uint32_t UsbCloseIdle(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (handle->writePending == 1)
    return 0;
  return UsbCloseDevice(handle);
}

uint32_t UsbEnsureOpen(PortHandle* handle) {
  return handle->devicePath != nullptr ? 1 : UsbOpenDevice(handle);
}

void UsbCancelAndSettle(PortHandle* handle, OVERLAPPED* overlapped, RequestState state) {
  const bool cancelled =
      handle->cancelIo != nullptr && handle->cancelIo(handle->transportHandle) != FALSE;
  if (state != RequestState::kPending)
    return;
  if (cancelled) {
    DWORD ignored = 0;
    GetOverlappedResult(handle->transportHandle, overlapped, &ignored, TRUE);
    return;
  }
  // Uncancelled, the request would wait for the printer for ever and then
  // complete into a record that is gone: closing the file ends it.
  CloseDeviceFile(handle);
  if (handle->transportHandle == INVALID_HANDLE_VALUE)
    WaitForSingleObject(overlapped->hEvent, INFINITE);
}

}  // namespace tlmpu
