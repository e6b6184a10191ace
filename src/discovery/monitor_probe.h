// The working port search of the 95/98/Me family: a port monitor is asked,
// port by port, whether it can start a document on the port.
#pragma once

#include <cstdint>

#include "discovery/port_list.h"
#include "transport/monitor_table.h"

namespace tlmpu {

// Loads the monitor from the system directory and, for every port of
// `ports` whose name it serves, in the spooler's order, appends it when
// a document starts on it. Every port opened is closed and the monitor is
// unloaded again. false when the monitor cannot be loaded or initialised, or
// lacks an entry point the library uses.
bool ProbeMonitorPorts(const MonitorModule& monitor, const SpoolerPortList& ports,
                       const WorkingPortList& list);

}  // namespace tlmpu
