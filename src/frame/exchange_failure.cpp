#include "frame/exchange_failure.h"

#include "tlmpu/tlmpu.h"

namespace tlmpu {

uint32_t FailAfterRefresh(PortHandle* handle) {
  const uint32_t code = handle->lastError;
  puRefreshPort(handle);
  return FailWith(handle, code);
}

}  // namespace tlmpu
