#include "identity/extract_field.h"

#include <cstddef>
#include <cstring>

#include "base/port_handle.h"
#include "base/find_text.h"

namespace tlmpu {
namespace {

constexpr size_t kShortestKey = 3;

// Start of the first field `key` whose colon lies before `colonLimit`, or null.
const char* FindFieldStart(const char* buffer, size_t colonLimit, const char* key,
                           size_t keyLength) {
  const char* cursor = buffer + keyLength;
  const char* limit = buffer + colonLimit;
  while (cursor < limit) {
    const auto* colon =
        static_cast<const char*>(std::memchr(cursor, ':', static_cast<size_t>(limit - cursor)));
    if (colon == nullptr)
      return nullptr;
    const char* start = colon - keyLength;
    if (EqualFolded(start, key, static_cast<uint32_t>(keyLength)))
      return start;
    cursor = colon + 1;
  }
  return nullptr;
}

}  // namespace

uint32_t ExtractField(PortHandle* handle, const char* key, const char* buffer, uint32_t length,
                      char* output, uint32_t outputSize, uint32_t* outLength) {
  if (key == nullptr || buffer == nullptr || output == nullptr || outLength == nullptr)
    return 0;
  const size_t keyLength = std::strlen(key);
  if (keyLength < kShortestKey || length < keyLength + 2 || length - keyLength - 2 == 0)
    return 0;

  // Field starts below length - keyLength - 2 leave room for a value byte
  // and the ';' after the colon.
  const size_t startLimit = length - keyLength - 2;
  const char* field = FindFieldStart(buffer, startLimit + keyLength, key, keyLength);
  if (field == nullptr)
    return 0;

  // The value follows the key's colon; for the three-letter keys the library
  // itself uses that is four bytes after the field's start.
  const char* value = field + keyLength + 1;
  const char* end = buffer + length;
  const auto* semicolon =
      static_cast<const char*>(std::memchr(value, ';', static_cast<size_t>(end - value)));
  if (semicolon == nullptr)
    return 0;

  const auto valueLength = static_cast<uint32_t>(semicolon - value);
  if (valueLength == 0 || valueLength >= outputSize) {
    StoreFailure(handle, PU_ERR_BUFFER_TOO_SMALL);
    *outLength = valueLength;
    return 0;
  }
  std::memset(output, 0, outputSize);
  std::memcpy(output, value, valueLength);
  output[valueLength] = 0;
  *outLength = valueLength;
  return 1;
}

}  // namespace tlmpu
