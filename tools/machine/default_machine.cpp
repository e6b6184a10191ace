/*
 * Parses the built-in machine text with the machine files' own parser.
 */
#include "default_machine.h"

#include "machine_file.h"

namespace simmachine {

MachineDescription DefaultMachine() {
  return ParseMachineText(DefaultMachineText(), kDefaultMachineSource);
}

}  // namespace simmachine
