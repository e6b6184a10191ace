// Byte-range comparisons for the short ranges the scanner compares most:
// names, prefixes and pieces of paths (no library call below 17 bytes), and
// byte classes tested eight bytes at a time.
#pragma once

#include <bit>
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

// Eight-byte words as loaded by XmlLoad8: a flag is the high bit of a byte,
// set exactly for the bytes in question (no carry crosses a byte).
inline constexpr uint64_t kXmlEveryByte = 0x0101010101010101ULL;
inline constexpr uint64_t kXmlLow7 = 0x7F7F7F7F7F7F7F7FULL;

// Flags the zero bytes.
inline uint64_t XmlZeroBytes(uint64_t word) {
  return ~(((word & kXmlLow7) + kXmlLow7) | word | kXmlLow7);
}

inline uint64_t XmlBytesEqualTo(uint64_t word, char c) {
  return XmlZeroBytes(word ^ (kXmlEveryByte * static_cast<unsigned char>(c)));
}

// Flags the bytes below `limit` (at most 0x80).
inline uint64_t XmlBytesBelow(uint64_t word, unsigned limit) {
  return ~(((word & kXmlLow7) + kXmlEveryByte * (0x80 - limit)) | word) & ~kXmlLow7;
}

// Where the first flagged byte lies in the word's bytes; `flags` not zero.
inline uint32_t XmlFirstFlagged(uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<uint32_t>(std::countr_zero(flags)) / 8;
  else
    return static_cast<uint32_t>(std::countl_zero(flags)) / 8;
}

// `flags` without its first flagged byte.
inline uint64_t XmlClearFirstFlagged(uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little)
    return flags & (flags - 1);
  else
    return flags & ~(uint64_t{1} << (63 - std::countl_zero(flags)));
}

}  // namespace tlmpu
