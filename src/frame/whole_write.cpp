#include "frame/whole_write.h"

#include "tlmpu/tlmpu.h"

namespace tlmpu {

uint32_t WriteWhole(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t timeout) {
  uint32_t done = 0;
  while (done < length) {
    uint32_t written = 0;
    if (!puWrite(handle, data + done, length - done, &written, timeout) || written == 0)
      return 0;
    done += written < length - done ? written : length - done;
  }
  return 1;
}

}  // namespace tlmpu
