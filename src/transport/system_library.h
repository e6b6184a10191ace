#pragma once

#include "platform/win32.h"

namespace tlmpu {

// Loads `fileName` from the system directory by its full path. Never by the
// bare name: that would search the caller's directory and the path, where a
// planted DLL of the same name would be loaded into every driver component.
HMODULE LoadSystemLibrary(const char* fileName);

}  // namespace tlmpu
