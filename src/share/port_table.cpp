#include "frame/port_handle.h"
#include "share/port_lock.h"

namespace tlmpu {

void ClosePortTable(PortHandle* handle) {
  if (handle->portTableMapping != nullptr) {
    CloseHandle(handle->portTableMapping);
    handle->portTableMapping = nullptr;
  }
}

}  // namespace tlmpu
