#include "base/bounded_format.h"

#include <cstdio>

namespace tlmpu {

uint32_t BoundedFormatV(char* buffer, size_t count, const char* format, va_list arguments) {
  if (buffer == nullptr || count == 0 || count > 0x7FFFFFFFu)
    return kFormatInvalidArgument;
  int written = std::vsnprintf(buffer, count, format, arguments);
  if (written < 0 || static_cast<size_t>(written) >= count) {
    buffer[count - 1] = '\0';
    return kFormatTruncated;
  }
  return kFormatOk;
}

uint32_t BoundedFormat(char* buffer, size_t count, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  uint32_t result = BoundedFormatV(buffer, count, format, arguments);
  va_end(arguments);
  return result;
}

}  // namespace tlmpu
