// Faults injected into the named-object calls (FailNamedObjectCall).
#pragma once

#include <optional>
#include <string>

#include "machine.h"

namespace winsim {

// The error the call on the object `name` must fail with, if a fault is set
// for it and its skipped calls are used up.
std::optional<DWORD> TakeNamedObjectFault(NamedObjectCall call, const std::string& name);

}  // namespace winsim
