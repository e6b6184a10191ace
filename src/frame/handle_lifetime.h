// Creating and destroying port handles, in handle_lifetime.cpp. Kept apart
// from port_handle.h, which everything stands on: a handle's lifetime
// reaches into the device services, the port lock and the backends.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// Creates a handle for the running system and binds the device services on
// generations 2 and 4. Null on failure, with the code as the thread's last
// error: PU_ERR_FAILED (version query, device services), PU_ERR_NO_MEMORY,
// PU_ERR_UNSUPPORTED_PLATFORM.
PortHandle* CreatePortHandle(uint32_t flags);

// Releases everything the handle owns (table mapping, monitor, modules,
// copies) and the record itself. Used by puClose and every failed open.
void DestroyPortHandle(PortHandle* handle);

}  // namespace tlmpu
