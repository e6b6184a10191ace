// Which backend serves a handle's port: decided by the platform generation
// and the kind of the port name alone.
#pragma once

struct PortHandle;

namespace tlmpu {

enum class PortRoute { kMonitor, kUsb, kNetwork, kNone };

// Whether an operation is offered at all on generation 1 (the vendor
// requests and the serial number are not: PU_ERR_UNSUPPORTED_PLATFORM).
enum class OnGenerationOne { kOffered, kNotOffered };

// The route for the handle's port. For kNone the reason is stored in
// lastError: PU_ERR_UNSUPPORTED_PORT for a kind nothing serves,
// PU_ERR_UNSUPPORTED_PLATFORM for an unknown generation or an operation
// not offered on generation 1.
PortRoute RoutePort(PortHandle* handle, OnGenerationOne offered = OnGenerationOne::kOffered);

bool UsesPortLock(const PortHandle* handle);  // generations 2 and 4

}  // namespace tlmpu
