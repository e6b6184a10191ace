// The tail of a failed exchange, shared by the identity queries and the
// protocols above the frame.
#pragma once

#include <cstdint>

#include "base/port_handle.h"

namespace tlmpu {

// Takes the stored reason, refreshes the port with puRefreshPort, and stores
// and reports the reason taken. The caller and the handle hear why the
// exchange failed, not how the refresh went (a network port refuses it and
// would leave its own code).
uint32_t FailAfterRefresh(PortHandle* handle);

}  // namespace tlmpu
