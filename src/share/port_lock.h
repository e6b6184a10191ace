// The cross-process port lock.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// Closes the handle's shared port-table handle if it still holds one.
void ClosePortTable(PortHandle* handle);

}  // namespace tlmpu
