// The table a port monitor's InitializeMonitorEx fills: 13 pointer-sized
// slots, of which a port user calls seven. The monitor and its caller share
// this declaration, so that each entry is called through exactly the type it
// was defined with.
#pragma once

#include <cstddef>

namespace tlmpu {

constexpr size_t kMonitorSlots = 13;

// The monitor backend gives the slots their types.
struct MonitorFunctionTable {
  void* slot[kMonitorSlots];
};

}  // namespace tlmpu
