// The transport-level exports: argument checks, buffer preparation and the
// routing of each call to the backend that serves the handle's port.
#include <cstring>

#include "frame/port_handle.h"
#include "frame/port_route.h"
#include "frame/transport_dispatch.h"
#include "transport/monitor_backend.h"
#include "transport/network_backend.h"
#include "transport/usb_backend.h"

using namespace tlmpu;

namespace {

// Refuses a call whose required arguments are missing or too short.
uint32_t RefuseArguments(PortHandle* handle) {
  return FailWith(handle, PU_ERR_INVALID_ARGUMENT);
}

// A backend's result: on failure its code, stored in lastError, becomes the
// thread's last error.
uint32_t Report(PortHandle* handle, uint32_t result) {
  return result != 0 ? result : ReportStoredError(handle);
}

void ZeroOutput(uint8_t* buffer, uint32_t length, uint32_t* count) {
  std::memset(buffer, 0, length);
  if (count != nullptr)
    *count = 0;
}

}  // namespace

extern "C" uint32_t PU_CALL puRead(PortHandle* handle, uint8_t* buffer, uint32_t length,
                                   uint32_t* count, uint32_t timeout) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(buffer, length, count);
  switch (RoutePort(handle)) {
    case PortRoute::kMonitor:
      return Report(handle, MonitorRead(handle, buffer, length, count, timeout));
    case PortRoute::kUsb:
      return Report(handle, UsbRead(handle, buffer, length, count, timeout));
    case PortRoute::kNetwork:
      return Report(handle, NetworkRead(handle, buffer, length, count));
    case PortRoute::kNone:
      break;
  }
  return ReportStoredError(handle);
}

extern "C" uint32_t PU_CALL puWrite(PortHandle* handle, const uint8_t* buffer, uint32_t length,
                                    uint32_t* count, uint32_t timeout) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  switch (RoutePort(handle)) {
    case PortRoute::kMonitor:
      return Report(handle, MonitorWrite(handle, buffer, length, count, timeout));
    case PortRoute::kUsb:
      return Report(handle, UsbWrite(handle, buffer, length, count, timeout));
    case PortRoute::kNetwork:
      return Report(handle, NetworkWrite(handle, buffer, length, count));
    case PortRoute::kNone:
      break;
  }
  return ReportStoredError(handle);
}

extern "C" uint32_t PU_CALL puDeviceID(PortHandle* handle, uint8_t* buffer, uint32_t length,
                                       uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 3 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(buffer, length, count);
  switch (RoutePort(handle)) {
    case PortRoute::kMonitor:
      return Report(handle, MonitorDeviceId(handle, buffer, length, count));
    case PortRoute::kUsb:
      return Report(handle, UsbGetDeviceId(handle, buffer, length, count));
    case PortRoute::kNetwork:
      return Report(handle, NetworkDeviceId(handle, buffer, length, count));
    case PortRoute::kNone:
      break;
  }
  return ReportStoredError(handle);
}

extern "C" uint32_t PU_CALL puGetStatus(PortHandle* handle, uint8_t* buffer, uint32_t length,
                                        uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(buffer, length, count);
  switch (RoutePort(handle)) {
    case PortRoute::kMonitor:
      return Report(handle, MonitorStatus(handle, buffer, length, count));
    case PortRoute::kUsb:
      return Report(handle, UsbGetStatus(handle, buffer, length, count));
    case PortRoute::kNetwork:
      handle->lastError = PU_ERR_UNSUPPORTED_PORT;
      break;
    case PortRoute::kNone:
      break;
  }
  return ReportStoredError(handle);
}

// Generation 2 resets USB ports with the vendor request unless the open
// flags ask for PU_OPEN_NO_VENDOR_RESET, which serves network ports only.
extern "C" uint32_t PU_CALL puInputPrime(PortHandle* handle) {
  if (handle == nullptr)
    return RefuseArguments(handle);
  PortRoute route = RoutePort(handle);
  switch (route) {
    case PortRoute::kMonitor:
      return Report(handle, MonitorReset(handle));
    case PortRoute::kUsb:
      if (handle->platformGeneration == PU_PLATFORM_XP)
        return Report(handle, UsbSoftReset(handle));
      if ((handle->openFlags & PU_OPEN_NO_VENDOR_RESET) == 0)
        return Report(handle, UsbVendorReset(handle));
      handle->lastError = PU_ERR_UNSUPPORTED_PORT;
      break;
    case PortRoute::kNetwork:
      if (handle->platformGeneration == PU_PLATFORM_XP ||
          (handle->openFlags & PU_OPEN_NO_VENDOR_RESET) != 0)
        return Report(handle, NetworkReset(handle));
      handle->lastError = PU_ERR_UNSUPPORTED_PORT;
      break;
    case PortRoute::kNone:
      break;
  }
  return ReportStoredError(handle);
}

extern "C" uint32_t PU_CALL pulowSetVendorRequest(PortHandle* handle, uint8_t* buffer,
                                                  uint32_t length, uint8_t request,
                                                  uint16_t value) {
  if (handle == nullptr || buffer == nullptr || length < 3)
    return RefuseArguments(handle);
  // The header goes into the caller's buffer once the generation is known
  // to offer the request, before the port kind is looked at.
  if (UsesPortLock(handle)) {
    buffer[0] = request;
    buffer[1] = static_cast<uint8_t>(value >> 8);
    buffer[2] = static_cast<uint8_t>(value & 0xFF);
  }
  switch (RoutePort(handle, OnGenerationOne::kNotOffered)) {
    case PortRoute::kUsb:
      return Report(handle, UsbVendorSet(handle, buffer, length));
    case PortRoute::kNetwork:
      handle->lastError = PU_ERR_UNSUPPORTED_PORT;
      break;
    case PortRoute::kMonitor:
    case PortRoute::kNone:
      break;
  }
  return ReportStoredError(handle);
}

extern "C" uint32_t PU_CALL pulowGetVendorRequest(PortHandle* handle, uint32_t request,
                                                  uint32_t value, uint8_t* buffer, uint32_t length,
                                                  uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  std::memset(buffer, 0, length);
  switch (RoutePort(handle, OnGenerationOne::kNotOffered)) {
    case PortRoute::kUsb:
      return Report(handle,
                    UsbVendorGet(handle, static_cast<uint8_t>(request & 0xFF),
                                 static_cast<uint16_t>(value & 0xFFFF), buffer, length, count));
    case PortRoute::kNetwork:
      handle->lastError = PU_ERR_UNSUPPORTED_PORT;
      break;
    case PortRoute::kMonitor:
    case PortRoute::kNone:
      break;
  }
  return ReportStoredError(handle);
}

// Re-establishes the transport; the port lock stays held. USB ports are
// only closed: the next operation opens the device file again.
extern "C" uint32_t PU_CALL puRefreshPort(PortHandle* handle) {
  if (handle == nullptr)
    return RefuseArguments(handle);
  switch (RoutePort(handle)) {
    case PortRoute::kMonitor: {
      if (!CloseTransport(handle))
        return ReportStoredError(handle);
      return Report(handle, OpenTransport(handle));
    }
    case PortRoute::kUsb:
      return Report(handle, CloseTransport(handle));
    case PortRoute::kNetwork:
      handle->lastError = PU_ERR_UNSUPPORTED_PORT;
      break;
    case PortRoute::kNone:
      break;
  }
  return ReportStoredError(handle);
}

extern "C" uint32_t PU_CALL puGetiSN(PortHandle* handle, char* buffer, uint32_t length,
                                     uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 7 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(reinterpret_cast<uint8_t*>(buffer), length, count);
  switch (RoutePort(handle, OnGenerationOne::kNotOffered)) {
    case PortRoute::kUsb:
      return Report(handle, UsbGetSerialNumber(handle, buffer, length, count));
    case PortRoute::kNetwork:
      handle->lastError = PU_ERR_UNSUPPORTED_PORT;
      break;
    case PortRoute::kMonitor:
    case PortRoute::kNone:
      break;
  }
  return ReportStoredError(handle);
}
