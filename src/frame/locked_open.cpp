#include "frame/locked_open.h"

#include "base/port_handle.h"
#include "base/find_text.h"
#include "share/port_lock.h"
#include "transport/network_backend.h"
#include "transport/usb_device.h"

namespace tlmpu {
namespace {

constexpr uint32_t kScratchSize = 4096;
constexpr DWORD kNetworkSettleMs = 100;
constexpr DWORD kBusyPrinterPauseMs = 8000;

// After a network port is opened: drain what the printer still holds, or,
// with PU_OPEN_CHECK_STATUS, first examine its status in the device ID.
uint32_t CheckOpenedNetworkPort(PortHandle* handle) {
  // The reason when a step below fails without storing one of its own.
  StoreFailure(handle, PU_ERR_FAILED);
  uint8_t scratch[kScratchSize + 1] = {};
  uint32_t count = 0;
  if ((handle->openFlags & PU_OPEN_CHECK_STATUS) == 0)
    return NetworkRead(handle, scratch, kScratchSize, &count);

  if (!NetworkDeviceId(handle, scratch, kScratchSize, &count))
    return StoreFailure(handle, PU_ERR_FAILED);
  // Never search beyond the bytes the library returned.
  const char* text = reinterpret_cast<const char*>(scratch);
  uint32_t length = count < kScratchSize ? count : kScratchSize;
  auto has = [&](const char* token) { return FindTextWithin(text, length, token) != -1; };
  if (has("STA:19;") || has("STA:11;") || has("STA:30;"))
    return StoreFailure(handle, PU_ERR_PRINTER_BUSY);
  if (!has("STA:20;") && !has("STA:10;"))
    return StoreFailure(handle, PU_ERR_FAILED);
  if (NetworkRead(handle, scratch, kScratchSize, &count))
    return 1;
  Sleep(kBusyPrinterPauseMs);
  return StoreFailure(handle, PU_ERR_PRINTER_BUSY);
}

}  // namespace

uint32_t OpenUsbPortLocked(PortHandle* handle) {
  if (!AcquirePortLock(handle))
    return 0;
  // Open the device once to prove that it can be, and close it again: the
  // USB transport is opened per operation.
  bool opened = UsbOpenDevice(handle) != 0;
  bool closed = opened && UsbCloseDevice(handle) != 0;
  if (opened && closed)
    return 1;
  uint32_t code = handle->lastError;
  ReleasePortLock(handle);
  return StoreFailure(handle, code);
}

uint32_t OpenNetworkPortLocked(PortHandle* handle) {
  if (!AcquirePortLock(handle))
    return 0;
  if (!NetworkOpen(handle)) {
    ReleasePortLock(handle);
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  if (CheckOpenedNetworkPort(handle)) {
    Sleep(kNetworkSettleMs);
    return 1;
  }
  uint32_t code = handle->lastError;
  NetworkClose(handle);
  ReleasePortLock(handle);
  return StoreFailure(handle, code);
}

}  // namespace tlmpu
