#pragma once

namespace winsim {
// Registers the system's own modules ("KERNEL32.DLL", "SETUPAPI.DLL") with
// the entry points the library takes from them.
void RegisterStandardModules();
}  // namespace winsim
