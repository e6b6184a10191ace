/*
 * Clears the whole record, then fills it through puDeviceID, capping a reported length above 1024
 * at that size.
 */
#include "identity/device_id_text.h"

#include <cstring>

#include "tlmpu/tlmpu.h"

namespace tlmpu {

uint32_t ReadDeviceIdText(PortHandle* handle, DeviceIdText* id) {
  std::memset(id, 0, sizeof *id);
  if (!puDeviceID(handle, id->bytes, kDeviceIdReadSize, &id->length))
    return 0;
  if (id->length > kDeviceIdReadSize)
    id->length = kDeviceIdReadSize;
  return 1;
}

}  // namespace tlmpu
