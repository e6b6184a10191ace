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

uint32_t RefuseArguments(PortHandle* handle) {
  return FailWith(handle, PU_ERR_INVALID_ARGUMENT);
}

// For a port kind the operation does not serve.
uint32_t NotServed(PortHandle* handle) {
  return StoreFailure(handle, PU_ERR_UNSUPPORTED_PORT);
}

// Runs the backend operation of the handle's route. On failure the code the
// backend (or the routing) stored in lastError becomes the thread's last error.
template <class Monitor, class Usb, class Network>
uint32_t Dispatch(PortHandle* handle, OnGenerationOne offered, Monitor monitor, Usb usb,
                  Network network) {
  uint32_t result = 0;
  switch (RoutePort(handle, offered)) {
    case PortRoute::kMonitor:
      result = monitor();
      break;
    case PortRoute::kUsb:
      result = usb();
      break;
    case PortRoute::kNetwork:
      result = network();
      break;
    case PortRoute::kNone:
      break;
  }
  return result != 0 ? result : ReportStoredError(handle);
}

void ZeroOutput(uint8_t* buffer, uint32_t length, uint32_t* count) {
  std::memset(buffer, 0, length);
  if (count != nullptr)
    *count = 0;
}

constexpr OnGenerationOne kOffered = OnGenerationOne::kOffered;
constexpr OnGenerationOne kNotOffered = OnGenerationOne::kNotOffered;

}  // namespace

extern "C" uint32_t PU_CALL puRead(PortHandle* handle, uint8_t* buffer, uint32_t length,
                                   uint32_t* count, uint32_t timeout) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(buffer, length, count);
  return Dispatch(
      handle, kOffered, [&] { return MonitorRead(handle, buffer, length, count, timeout); },
      [&] { return UsbRead(handle, buffer, length, count, timeout); },
      [&] { return NetworkRead(handle, buffer, length, count); });
}

extern "C" uint32_t PU_CALL puWrite(PortHandle* handle, const uint8_t* buffer, uint32_t length,
                                    uint32_t* count, uint32_t timeout) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  return Dispatch(
      handle, kOffered, [&] { return MonitorWrite(handle, buffer, length, count, timeout); },
      [&] { return UsbWrite(handle, buffer, length, count, timeout); },
      [&] { return NetworkWrite(handle, buffer, length, count); });
}

extern "C" uint32_t PU_CALL puDeviceID(PortHandle* handle, uint8_t* buffer, uint32_t length,
                                       uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 3 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(buffer, length, count);
  return Dispatch(
      handle, kOffered, [&] { return MonitorDeviceId(handle, buffer, length, count); },
      [&] { return UsbGetDeviceId(handle, buffer, length, count); },
      [&] { return NetworkDeviceId(handle, buffer, length, count); });
}

extern "C" uint32_t PU_CALL puGetStatus(PortHandle* handle, uint8_t* buffer, uint32_t length,
                                        uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(buffer, length, count);
  return Dispatch(
      handle, kOffered, [&] { return MonitorStatus(handle, buffer, length, count); },
      [&] { return UsbGetStatus(handle, buffer, length, count); },
      [&] { return NotServed(handle); });
}

// Generation 2 resets USB ports with the vendor request unless the open
// flags ask for PU_OPEN_NO_VENDOR_RESET, which serves network ports only.
extern "C" uint32_t PU_CALL puInputPrime(PortHandle* handle) {
  if (handle == nullptr)
    return RefuseArguments(handle);
  bool xp = handle->platformGeneration == PU_PLATFORM_XP;
  bool noVendorReset = (handle->openFlags & PU_OPEN_NO_VENDOR_RESET) != 0;
  return Dispatch(
      handle, kOffered, [&] { return MonitorReset(handle); },
      [&] {
        if (xp)
          return UsbSoftReset(handle);
        return noVendorReset ? NotServed(handle) : UsbVendorReset(handle);
      },
      [&] { return (xp || noVendorReset) ? NetworkReset(handle) : NotServed(handle); });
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
  return Dispatch(
      handle, kNotOffered, [&] { return NotServed(handle); },
      [&] { return UsbVendorSet(handle, buffer, length); }, [&] { return NotServed(handle); });
}

extern "C" uint32_t PU_CALL pulowGetVendorRequest(PortHandle* handle, uint32_t request,
                                                  uint32_t value, uint8_t* buffer, uint32_t length,
                                                  uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  std::memset(buffer, 0, length);
  return Dispatch(
      handle, kNotOffered, [&] { return NotServed(handle); },
      [&] {
        return UsbVendorGet(handle, static_cast<uint8_t>(request & 0xFF),
                            static_cast<uint16_t>(value & 0xFFFF), buffer, length, count);
      },
      [&] { return NotServed(handle); });
}

// Re-establishes the transport; the port lock stays held. USB ports are
// only closed: the next operation opens the device file again.
extern "C" uint32_t PU_CALL puRefreshPort(PortHandle* handle) {
  if (handle == nullptr)
    return RefuseArguments(handle);
  return Dispatch(
      handle, kOffered, [&] { return CloseTransport(handle) ? OpenTransport(handle) : 0; },
      [&] { return CloseTransport(handle); }, [&] { return NotServed(handle); });
}

extern "C" uint32_t PU_CALL puGetiSN(PortHandle* handle, char* buffer, uint32_t length,
                                     uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 7 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(reinterpret_cast<uint8_t*>(buffer), length, count);
  return Dispatch(
      handle, kNotOffered, [&] { return NotServed(handle); },
      [&] { return UsbGetSerialNumber(handle, buffer, length, count); },
      [&] { return NotServed(handle); });
}
