// Byte-range comparisons for the short ranges the scanner compares most:
// names, prefixes and pieces of paths. No library call below 17 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tlmpu {

inline uint64_t XmlLoad8(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

inline uint32_t XmlLoad4(const char* at) {
  uint32_t word;
  std::memcpy(&word, at, 4);
  return word;
}

// Whether `count` bytes at `a` and at `b` are the same. Reads nothing
// outside either range: short ranges are compared as two words that
// overlap in the middle.
inline bool XmlSameBytes(const char* a, const char* b, size_t count) {
  if (count >= 8) {
    if (count > 16)
      return std::memcmp(a, b, count) == 0;
    return XmlLoad8(a) == XmlLoad8(b) && XmlLoad8(a + count - 8) == XmlLoad8(b + count - 8);
  }
  if (count >= 4)
    return XmlLoad4(a) == XmlLoad4(b) && XmlLoad4(a + count - 4) == XmlLoad4(b + count - 4);
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i])
      return false;
  }
  return true;
}

}  // namespace tlmpu
