// The machine the tool runs on when no --machine file is given: the text of
// examples/machines/xp-office.json, built into the program.
#pragma once

#include "machine_description.h"

namespace simmachine {

inline constexpr const char* kDefaultMachineSource = "built-in machine (xp-office.json)";

const char* DefaultMachineText();
MachineDescription DefaultMachine();

}  // namespace simmachine
