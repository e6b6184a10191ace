// printf-style formatting into a counted buffer that is always terminated.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace tlmpu {

constexpr uint32_t kFormatOk = 0;
constexpr uint32_t kFormatInvalidArgument = 0x80070057u;
constexpr uint32_t kFormatTruncated = 0x8007007Au;

// Formats into `buffer` of `count` characters. Returns kFormatOk when the
// whole text and its terminator fit; kFormatTruncated when it was cut to
// count - 1 characters (or formatting failed), still terminated;
// kFormatInvalidArgument for a count of 0 or above 0x7FFFFFFF, buffer
// untouched. Callers treat every non-zero result as failure.
uint32_t BoundedFormat(char* buffer, size_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
uint32_t BoundedFormatV(char* buffer, size_t count, const char* format, va_list arguments);

}  // namespace tlmpu
