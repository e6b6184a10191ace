// Extraction of one key-colon-value-semicolon field from a device ID or a
// printer reply, neither of which need be terminated.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// Copies the value of the first field `key` (a key of at least three
// characters followed by ':', letter case ignored) found in the first
// `length` bytes of `buffer`. Nothing at or beyond buffer[length] is read.
//
// 1: `output` zero-filled over `outputSize` bytes, then the value and a zero;
//    *outLength = the value's length.
// 0, nothing stored: no such field, or no ';' after it within the buffer.
// 0 with PU_ERR_BUFFER_TOO_SMALL in the handle's lastError and *outLength =
//    the value's length: the value is empty or does not fit with its zero.
//
// A field only counts when its colon sits at least two bytes before the end
// of the buffer, so an empty value closing the buffer is not found.
uint32_t ExtractField(PortHandle* handle, const char* key, const char* buffer, uint32_t length,
                      char* output, uint32_t outputSize, uint32_t* outLength);

inline uint32_t ExtractField(PortHandle* handle, const char* key, const uint8_t* buffer,
                             uint32_t length, char* output, uint32_t outputSize,
                             uint32_t* outLength) {
  return ExtractField(handle, key, reinterpret_cast<const char*>(buffer), length, output,
                      outputSize, outLength);
}

}  // namespace tlmpu
