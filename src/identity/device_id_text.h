// The device ID as the identity code reads it: through puDeviceID into a
// 1024-byte buffer, as text from its first byte.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

constexpr uint32_t kDeviceIdReadSize = 1024;

// One byte more than is asked for stays zero, so the text is terminated even
// when a transport fills all 1024 bytes (the network library may).
struct DeviceIdText {
  uint8_t bytes[kDeviceIdReadSize + 1];
  uint32_t length;  // as puDeviceID reported it, at most kDeviceIdReadSize

  const char* text() const { return reinterpret_cast<const char*>(bytes); }
};

// 1 with the device ID read, or 0 with the error puDeviceID reported.
uint32_t ReadDeviceIdText(PortHandle* handle, DeviceIdText* id);

}  // namespace tlmpu
