// Handles made directly, without the open sequence, for tests of routing and
// argument checks that must not depend on a transport.
#pragma once

#include <memory>

#include "frame/handle_lifetime.h"
#include "base/port_handle.h"
#include "win32/machine.h"

namespace tlmpu_test {

struct HandleDeleter {
  void operator()(PortHandle* handle) const { tlmpu::DestroyPortHandle(handle); }
};
using UniqueHandle = std::unique_ptr<PortHandle, HandleDeleter>;

enum class System { k9x, k2000, kXp };

inline void UseSystem(System system) {
  switch (system) {
    case System::k9x:
      winsim::SetVersion(4, 10, VER_PLATFORM_WIN32_WINDOWS);
      break;
    case System::k2000:
      winsim::SetVersion(5, 0, VER_PLATFORM_WIN32_NT);
      break;
    case System::kXp:
      winsim::SetVersion(5, 1, VER_PLATFORM_WIN32_NT);
      break;
  }
}

// A handle of the given system for `portName`, whatever its kind.
inline UniqueHandle MakeHandle(System system, const char* portName, uint32_t flags = 0) {
  UseSystem(system);
  UniqueHandle handle(tlmpu::CreatePortHandle(flags));
  if (handle && !tlmpu::CopyPortName(handle.get(), portName))
    handle.reset();
  return handle;
}

}  // namespace tlmpu_test
