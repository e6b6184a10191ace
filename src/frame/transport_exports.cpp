// The transport-level exports: argument checks, buffer preparation, and one
// call through the dispatch hub to the backend that serves the handle's port.
#include <cstring>

#include "base/port_handle.h"
#include "frame/port_route.h"
#include "frame/transport_dispatch.h"

using namespace tlmpu;

namespace {

// Takes the handle just as the caller gave it, since a null handle is itself one of the arguments
// refused here.
uint32_t RefuseArguments(PortHandle* handle) {
  return FailWith(handle, PU_ERR_INVALID_ARGUMENT);
}

// Called once the arguments are checked: both are there.
void ZeroOutput(uint8_t* buffer, uint32_t length, uint32_t* count) {
  std::memset(buffer, 0, length);
  *count = 0;
}

// Handed through CallBackend to RoutePort. kNotOffered goes with the vendor requests and the
// serial number, the operations whose fields are null in the monitor table.
constexpr OnGenerationOne kOffered = OnGenerationOne::kOffered;
constexpr OnGenerationOne kNotOffered = OnGenerationOne::kNotOffered;

}  // namespace

extern "C" uint32_t PU_CALL puRead(PortHandle* handle, uint8_t* buffer, uint32_t length,
                                   uint32_t* count, uint32_t timeout) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(buffer, length, count);
  // The time-out is passed on as given, but the network adapter ignores it.
  return CallBackend(handle, kOffered, &PortBackend::read, buffer, length, count, timeout);
}

extern "C" uint32_t PU_CALL puWrite(PortHandle* handle, const uint8_t* buffer, uint32_t length,
                                    uint32_t* count, uint32_t timeout) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  // Nothing is cleared on this path: when no backend is selected, the count keeps the caller's
  // value.
  return CallBackend(handle, kOffered, &PortBackend::write, buffer, length, count, timeout);
}

extern "C" uint32_t PU_CALL puDeviceID(PortHandle* handle, uint8_t* buffer, uint32_t length,
                                       uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 3 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(buffer, length, count);
  return CallBackend(handle, kOffered, &PortBackend::deviceId, buffer, length, count);
}

extern "C" uint32_t PU_CALL puGetStatus(PortHandle* handle, uint8_t* buffer, uint32_t length,
                                        uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(buffer, length, count);
  // The network table has no status operation, so a network port gets PU_ERR_UNSUPPORTED_PORT with
  // the buffer already zeroed.
  return CallBackend(handle, kOffered, &PortBackend::status, buffer, length, count);
}

extern "C" uint32_t PU_CALL puInputPrime(PortHandle* handle) {
  if (handle == nullptr)
    return RefuseArguments(handle);
  // A USB port gets the soft reset on PU_PLATFORM_XP, and otherwise the vendor reset, unless
  // PU_OPEN_NO_VENDOR_RESET is set, which refuses the call.
  return CallBackend(handle, kOffered, &PortBackend::inputPrime);
}

extern "C" uint32_t PU_CALL pulowSetVendorRequest(PortHandle* handle, uint8_t* buffer,
                                                  uint32_t length, uint8_t request,
                                                  uint16_t value) {
  if (handle == nullptr || buffer == nullptr || length < 3)
    return RefuseArguments(handle);
  // The header goes into the caller's buffer once the generation is known
  // to offer the request, before the port kind is looked at.
  if (UsesPortLock(handle)) {
    // These three bytes are overwritten, so the caller's own data must start at buffer[3]; the
    // minimum length of 3 covers them. The value goes in high byte first: 0x1234 gives 0x12, then
    // 0x34.
    buffer[0] = request;
    buffer[1] = static_cast<uint8_t>(value >> 8);
    buffer[2] = static_cast<uint8_t>(value & 0xFF);
  }
  return CallBackend(handle, kNotOffered, &PortBackend::vendorSet,
                     static_cast<const uint8_t*>(buffer), length);
}

extern "C" uint32_t PU_CALL pulowGetVendorRequest(PortHandle* handle, uint32_t request,
                                                  uint32_t value, uint8_t* buffer, uint32_t length,
                                                  uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 1 || count == nullptr)
    return RefuseArguments(handle);
  std::memset(buffer, 0, length);
  // Only the low bits travel on: request 0x1A1 becomes 0xA1 and value 0x12345 becomes 0x2345.
  return CallBackend(handle, kNotOffered, &PortBackend::vendorGet,
                     static_cast<uint8_t>(request & 0xFF), static_cast<uint16_t>(value & 0xFFFF),
                     buffer, length, count);
}

extern "C" uint32_t PU_CALL puRefreshPort(PortHandle* handle) {
  if (handle == nullptr)
    return RefuseArguments(handle);
  // A monitor port is closed and opened again at once, a USB port is only closed, and a network
  // port is refused because its field is null.
  return CallBackend(handle, kOffered, &PortBackend::refresh);
}

extern "C" uint32_t PU_CALL puGetiSN(PortHandle* handle, char* buffer, uint32_t length,
                                     uint32_t* count) {
  if (handle == nullptr || buffer == nullptr || length < 7 || count == nullptr)
    return RefuseArguments(handle);
  ZeroOutput(reinterpret_cast<uint8_t*>(buffer), length, count);
  // Only the USB table fills this field; a network port ends in RefuseUnservedPort.
  return CallBackend(handle, kNotOffered, &PortBackend::serialNumber, buffer, length, count);
}
