// The backend tables, one per route, and the dispatch over them. The entries
// are the backends' own functions; the few adapters below hold what differs
// per route for one export (which reset, what a refresh does).
#include "frame/transport_dispatch.h"

#include "frame/locked_open.h"
#include "share/port_lock.h"
#include "transport/monitor_backend.h"
#include "transport/network_backend.h"
#include "transport/usb_control.h"
#include "transport/usb_device.h"
#include "transport/usb_serial.h"
#include "transport/usb_transfer.h"

namespace tlmpu {
namespace {

uint32_t MonitorRefresh(PortHandle* handle) {
  return MonitorPortClose(handle) ? MonitorPortOpen(handle) : 0;
}

bool OnXp(const PortHandle* handle) {
  return handle->platformGeneration == PU_PLATFORM_XP;
}

bool WithoutVendorReset(const PortHandle* handle) {
  return (handle->openFlags & PU_OPEN_NO_VENDOR_RESET) != 0;
}

// Generation 2 resets USB ports with the vendor request unless the open
// flags ask for PU_OPEN_NO_VENDOR_RESET, which serves network ports only.
uint32_t UsbInputPrime(PortHandle* handle) {
  if (OnXp(handle))
    return UsbSoftReset(handle);
  return WithoutVendorReset(handle) ? RefuseUnservedPort(handle) : UsbVendorReset(handle);
}

uint32_t NetworkInputPrime(PortHandle* handle) {
  return (OnXp(handle) || WithoutVendorReset(handle)) ? NetworkReset(handle)
                                                      : RefuseUnservedPort(handle);
}

// The network port library keeps its own time-outs.
uint32_t NetworkReadWithin(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count,
                           uint32_t) {
  return NetworkRead(handle, buffer, length, count);
}

uint32_t NetworkWriteWithin(PortHandle* handle, const uint8_t* data, uint32_t length,
                            uint32_t* count, uint32_t) {
  return NetworkWrite(handle, data, length, count);
}

constexpr PortBackend kMonitorBackend = {
    .openForHandle = MonitorLoadAndOpen,
    .open = MonitorPortOpen,
    .close = MonitorPortClose,
    .read = MonitorRead,
    .write = MonitorWrite,
    .deviceId = MonitorDeviceId,
    .status = MonitorStatus,
    .inputPrime = MonitorReset,
    .vendorSet = nullptr,
    .vendorGet = nullptr,
    .refresh = MonitorRefresh,
    .serialNumber = nullptr,
    .destroy = MonitorRelease,
};

constexpr PortBackend kUsbBackend = {
    .openForHandle = OpenUsbPortLocked,
    .open = UsbOpenDevice,
    .close = UsbCloseDevice,
    .read = UsbRead,
    .write = UsbWrite,
    .deviceId = UsbGetDeviceId,
    .status = UsbGetStatus,
    .inputPrime = UsbInputPrime,
    .vendorSet = UsbVendorSet,
    .vendorGet = UsbVendorGet,
    .refresh = UsbCloseDevice,  // the next operation opens the device file again
    .serialNumber = UsbGetSerialNumber,
    .destroy = nullptr,
};

constexpr PortBackend kNetworkBackend = {
    .openForHandle = OpenNetworkPortLocked,
    .open = NetworkOpen,
    .close = NetworkClose,
    .read = NetworkReadWithin,
    .write = NetworkWriteWithin,
    .deviceId = NetworkDeviceId,
    .status = nullptr,
    .inputPrime = NetworkInputPrime,
    .vendorSet = nullptr,
    .vendorGet = nullptr,
    .refresh = nullptr,
    .serialNumber = nullptr,
    .destroy = nullptr,
};

}  // namespace

const PortBackend* SelectBackend(PortHandle* handle, OnGenerationOne offered) {
  switch (RoutePort(handle, offered)) {
    case PortRoute::kMonitor:
      return &kMonitorBackend;
    case PortRoute::kUsb:
      return &kUsbBackend;
    case PortRoute::kNetwork:
      return &kNetworkBackend;
    case PortRoute::kNone:
      break;
  }
  return nullptr;
}

uint32_t RefuseUnservedPort(PortHandle* handle) {
  return StoreFailure(handle, PU_ERR_UNSUPPORTED_PORT);
}

uint32_t OpenPortForHandle(PortHandle* handle) {
  const PortBackend* backend = SelectBackend(handle);
  return backend != nullptr ? backend->openForHandle(handle) : 0;
}

void ClosePortForHandle(PortHandle* handle) {
  CloseTransport(handle);
  if (UsesPortLock(handle))
    ReleasePortLock(handle);
}

uint32_t OpenTransport(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  const PortBackend* backend = SelectBackend(handle);
  return backend != nullptr ? backend->open(handle) : 0;
}

uint32_t CloseTransport(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  const PortBackend* backend = SelectBackend(handle);
  return backend != nullptr ? backend->close(handle) : 0;
}

void ReleaseBackend(PortHandle* handle) {
  const PortBackend* backend = SelectBackend(handle);
  if (backend != nullptr && backend->destroy != nullptr)
    backend->destroy(handle);
}

}  // namespace tlmpu
