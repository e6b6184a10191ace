// Turns a machine description into the simulated machine the library runs
// on: resets the machine, sets its Windows version and attaches its
// printers.
#pragma once

#include <string>
#include <vector>

#include "machine_description.h"

namespace simmachine {

struct BuiltPrinter {
  std::string port;
  std::string devicePath;  // where the library finds it
};

struct BuiltMachine {
  std::string source;
  std::string windowsName;
  std::vector<BuiltPrinter> printers;

  // The port of the printer at `devicePath` (compared without regard to
  // case, as device paths are), or `devicePath` itself when none is there.
  std::string PortOfDevice(const std::string& devicePath) const;
};

// The USB device path of a printer with this port number and serial number
// (empty: one made from the port number).
std::string UsbDevicePath(uint32_t portNumber, const std::string& serialNumber);

// Replaces whatever the simulated machine held. Valid until the next reset.
BuiltMachine BuildMachine(const MachineDescription& description);

}  // namespace simmachine
