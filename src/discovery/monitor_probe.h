// The working port search of the 95/98/Me family: a port monitor is asked,
// port by port, whether it can start a document on the port.
#pragma once

#include <cstdint>

#include "discovery/port_list.h"

namespace tlmpu {

// The port-name test that selects the ports a monitor serves.
using PortNameTest = int32_t (*)(const char* name);

// Loads the monitor `fileName` from the system directory and, for every port
// of `ports` that passes `serves`, in the spooler's order, appends it when
// a document starts on it. Every port opened is closed and the monitor is
// unloaded again. false when the monitor cannot be loaded or initialised, or
// lacks an entry point the library uses.
bool ProbeMonitorPorts(const char* fileName, PortNameTest serves, const SpoolerPortList& ports,
                       const WorkingPortList& list);

}  // namespace tlmpu
