// The printer's serial number, taken from the device instance part of its
// interface path: \\?\usb#vid_vvvv&pid_pppp#<serial>#{class guid}.
#include <cstring>

#include "transport/usb_serial.h"

#include "transport/usb_device.h"

namespace tlmpu {
namespace {

// Length of the serial number between the second and third '#', or -1.
// Only positions 0 to L - 7 are looked at, so a '#' in the last six
// characters never counts.
int32_t LocateSerial(const char* path, uint32_t size, size_t* start) {
  size_t length = std::strlen(path);
  if (length < 7)
    return -1;
  size_t hashes = 0;
  size_t second = 0;
  for (size_t i = 0; i + 7 <= length; ++i) {
    if (path[i] != '#')
      continue;
    if (++hashes == 2)
      second = i;
    if (hashes == 3) {
      size_t n = i - second;
      if (n == 0 || second == 0 || size < n)
        return -1;
      *start = second + 1;
      return static_cast<int32_t>(n - 1);
    }
  }
  return -1;
}

}  // namespace

uint32_t UsbGetSerialNumber(PortHandle* handle, char* buffer, uint32_t size, uint32_t* length) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (buffer == nullptr || size == 0 || length == nullptr) {
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  *length = 0;
  // The reason when the path holds no serial number; opening stores its own.
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  if (!UsbEnsureOpen(handle))
    return 0;
  size_t start = 0;
  int32_t serialLength = LocateSerial(handle->devicePath, size, &start);
  uint32_t result = 0;
  if (serialLength >= 0) {
    std::memcpy(buffer, handle->devicePath + start, static_cast<size_t>(serialLength));
    buffer[serialLength] = '\0';
    CharUpperA(buffer);
    *length = static_cast<uint32_t>(serialLength);
    result = 1;
  }
  UsbCloseIdle(handle);
  return result;
}

}  // namespace tlmpu
