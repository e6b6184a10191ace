// The dispatch hub: the one place that maps a handle's route to the backend
// serving it. Every operation of a backend is a field of its PortBackend;
// the exports call through CallBackend and never look at the route. Adding
// a backend means a table in transport_dispatch.cpp and its own files.
#pragma once

#include <cstdint>

#include "base/port_handle.h"
#include "frame/port_route.h"

namespace tlmpu {

// The operations of one backend. Each returns 1, or 0 with the reason in
// the handle's lastError. Fields marked optional may be null: the port kind
// then does not serve the operation (PU_ERR_UNSUPPORTED_PORT).
struct PortBackend {
  // The open sequence of puOpenPort once the handle exists and the port name
  // is copied (takes the port lock where the generation uses one). On
  // failure nothing is left held; the caller destroys the handle.
  uint32_t (*openForHandle)(PortHandle* handle);
  // Open and close the transport itself.
  uint32_t (*open)(PortHandle* handle);
  uint32_t (*close)(PortHandle* handle);
  uint32_t (*read)(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count,
                   uint32_t timeout);
  uint32_t (*write)(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t* count,
                    uint32_t timeout);
  uint32_t (*deviceId)(PortHandle* handle, uint8_t* buffer, uint32_t length, uint32_t* count);
  uint32_t (*status)(PortHandle* handle, uint8_t* buffer, uint32_t length,
                     uint32_t* count);  // optional
  uint32_t (*inputPrime)(PortHandle* handle);
  // The vendor requests; `buffer` of vendorSet already holds the header.
  uint32_t (*vendorSet)(PortHandle* handle, const uint8_t* buffer,
                        uint32_t length);  // optional
  uint32_t (*vendorGet)(PortHandle* handle, uint8_t request, uint16_t value, uint8_t* buffer,
                        uint32_t length, uint32_t* count);  // optional
  // Re-establishes the transport; the port lock stays held.
  uint32_t (*refresh)(PortHandle* handle);  // optional
  uint32_t (*serialNumber)(PortHandle* handle, char* buffer, uint32_t length,
                           uint32_t* count);  // optional
  // At the handle's destruction: releases what the backend keeps in the
  // handle beyond the port lock.
  void (*destroy)(PortHandle* handle);  // optional
};

// The backend of the handle's route, or null with the reason in lastError
// (see RoutePort).
const PortBackend* SelectBackend(PortHandle* handle,
                                 OnGenerationOne offered = OnGenerationOne::kOffered);

// Stores PU_ERR_UNSUPPORTED_PORT for an operation the port kind does not
// serve; returns 0.
uint32_t RefuseUnservedPort(PortHandle* handle);

// Runs `operation` of the handle's backend, as an export does: on failure
// the code the backend (or the routing) stored in lastError becomes the
// thread's last error.
template <class Operation, class... Arguments>
uint32_t CallBackend(PortHandle* handle, OnGenerationOne offered, Operation PortBackend::*operation,
                     Arguments... arguments) {
  const PortBackend* backend = SelectBackend(handle, offered);
  uint32_t result = 0;
  if (backend != nullptr) {
    result = backend->*operation != nullptr ? (backend->*operation)(handle, arguments...)
                                            : RefuseUnservedPort(handle);
  }
  return result != 0 ? result : ReportStoredError(handle);
}

// The open sequence of the handle's backend (PortBackend::openForHandle).
// 0 with the reason in lastError; the caller destroys the handle.
uint32_t OpenPortForHandle(PortHandle* handle);

// The close sequence of puClose: closes the transport and gives back the
// port lock where the generation uses one.
void ClosePortForHandle(PortHandle* handle);

// Opens or closes the handle's transport by its route: the monitor port on
// generation 1, the USB device file or the network port on 2 and 4. A null
// handle gives 0 with PU_ERR_FAILED as the thread's last error.
uint32_t OpenTransport(PortHandle* handle);
uint32_t CloseTransport(PortHandle* handle);

// At destruction: runs the backend's destroy operation, if it has one.
void ReleaseBackend(PortHandle* handle);

}  // namespace tlmpu
