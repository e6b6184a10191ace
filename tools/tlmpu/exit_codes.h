// The tool's exit codes. They are part of its interface: scripts test them,
// and docs/TOOL.md lists them.
#pragma once

namespace tlmpu_tool {

enum ExitCode : int {
  kExitOk = 0,
  kExitLibraryFailure = 1,  // an export failed; the PU_ERR_ code is printed
  kExitUsage = 2,           // the command line is wrong
  kExitMachineFile = 3,     // the machine file cannot be read or is not valid
  kExitPortInUse = 4,       // PU_ERR_PORT_IN_USE: another handle holds the port
  kExitUnavailable = 5,     // asked for something this build or system does not offer
};

}  // namespace tlmpu_tool
