// The working port search of the NT family: the USB printer class driver's
// present device interfaces, each listed as "USBnnn" by its port number.
#pragma once

#include "discovery/port_list.h"

namespace tlmpu {

// Appends the port of every qualifying interface, in enumeration order (at
// most 256 are examined). false when the device-setup library cannot be
// used, the device list cannot be obtained, or interfaces were there but
// not one could be looked at (enumerated, its key opened and its port
// number read). Whatever it loads or opens is released before it returns.
bool ProbeDeviceInterfaces(const WorkingPortList& list);

}  // namespace tlmpu
