// Byte-range comparisons for the short ranges the scanner compares most:
// names, prefixes and pieces of paths (no library call below 17 bytes), and
// byte classes tested eight bytes at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The scanner's small steps run for every tag, where a call would cost as
// much as the step; the compiler is told to inline them wherever they stand.
// The loops that take many tags in a row are kept out of line, each with
// the registers to itself.
#if defined(__GNUC__)
#define TLMPU_XML_INLINE inline __attribute__((always_inline))
#define TLMPU_XML_OUTLINE __attribute__((noinline, aligned(64)))
#else
#define TLMPU_XML_INLINE inline
#define TLMPU_XML_OUTLINE
#endif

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
    if (count > 16) {
#if defined(__SSE2__)
      auto same = [](const char* x, const char* y) {
        __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(u, v)) == 0xFFFF;
      };
      // Long prefixed names ("tijn:NumberOfBytes") and namespace URIs:
      // whole blocks, the last one overlapping the one before.
      if (count <= 64) {
        for (size_t i = 0; count - i > 16; i += 16) {
          if (!same(a + i, b + i))
            return false;
        }
        return same(a + count - 16, b + count - 16);
      }
#endif
      return std::memcmp(a, b, count) == 0;
    }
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

// Sixteen bytes in one step where the processor has SSE2 (every x86-64 and
// 32-bit builds that enable it); elsewhere kXmlHasBlocks is false and the
// callers keep to eight-byte words. A block mask has bit i set for byte i.
#if defined(__SSE2__)
inline constexpr bool kXmlHasBlocks = true;

inline __m128i XmlLoad16(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline uint32_t XmlBlockMask(__m128i flags) {
  return static_cast<uint32_t>(_mm_movemask_epi8(flags));
}

// The bytes equal to `c`.
inline uint32_t XmlBlockEqualTo(const char* at, char c) {
  return XmlBlockMask(_mm_cmpeq_epi8(XmlLoad16(at), _mm_set1_epi8(c)));
}

// The bytes in which the sixteen at `a` and at `b` agree.
inline uint32_t XmlBlockSame(const char* a, const char* b) {
  return XmlBlockMask(_mm_cmpeq_epi8(XmlLoad16(a), XmlLoad16(b)));
}

// The bytes up to " " (white space and the control bytes), ">" and "/".
inline uint32_t XmlBlockNameStops(const char* at) {
  __m128i bytes = XmlLoad16(at);
  __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(' ')), bytes);
  __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')),
                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
  return XmlBlockMask(_mm_or_si128(low, stops));
}

// The bytes that are not white space (space, tab, carriage return, line feed).
inline uint32_t XmlBlockNotWhiteSpace(const char* at) {
  __m128i bytes = XmlLoad16(at);
  __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  __m128i other = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
  return XmlBlockMask(_mm_or_si128(blank, other)) ^ 0xFFFFu;
}

// The bytes that end an element name in a start tag (white space and ">")
// and ":".
inline uint32_t XmlBlockStartNameStops(const char* at) {
  __m128i bytes = XmlLoad16(at);
  __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')),
                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8(':')));
  return XmlBlockMask(ends) | (XmlBlockNotWhiteSpace(at) ^ 0xFFFFu);
}
#else
inline constexpr bool kXmlHasBlocks = false;

// A byte at a time where there are no blocks: right, not fast. The callers
// that can do better with words test kXmlHasBlocks.
template <class Test>
inline uint32_t XmlBlockOfBytes(const char* at, Test test) {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < 16; ++i)
    mask |= static_cast<uint32_t>(test(static_cast<unsigned char>(at[i]))) << i;
  return mask;
}

inline uint32_t XmlBlockEqualTo(const char* at, char c) {
  return XmlBlockOfBytes(at, [c](unsigned char u) { return u == static_cast<unsigned char>(c); });
}

inline uint32_t XmlBlockSame(const char* a, const char* b) {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < 16; ++i)
    mask |= static_cast<uint32_t>(a[i] == b[i]) << i;
  return mask;
}

inline uint32_t XmlBlockNameStops(const char* at) {
  return XmlBlockOfBytes(at, [](unsigned char u) { return u <= ' ' || u == '>' || u == '/'; });
}

inline uint32_t XmlBlockNotWhiteSpace(const char* at) {
  return XmlBlockOfBytes(
      at, [](unsigned char u) { return u != ' ' && u != '\t' && u != '\r' && u != '\n'; });
}

inline uint32_t XmlBlockStartNameStops(const char* at) {
  return XmlBlockOfBytes(at, [](unsigned char u) {
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '>' || u == ':';
  });
}
#endif

// Looks at whole sixteen-byte blocks from `*at` on while one is left before
// `end`, at most kBlocks of them (0: no limit): true with `*at` on the first
// byte `mask` flags, false with `*at` after the blocks looked at (at once
// false where kXmlHasBlocks is).
template <uint32_t kBlocks = 0, class Mask>
inline bool XmlScanBlocks(const char* bytes, uint32_t* at, uint32_t end, Mask mask) {
  if constexpr (kXmlHasBlocks) {
    for (uint32_t n = 0; (kBlocks == 0 || n < kBlocks) && end - *at >= 16; ++n, *at += 16) {
      uint32_t hits = mask(bytes + *at);
      if (hits != 0) {
        *at += static_cast<uint32_t>(std::countr_zero(hits));
        return true;
      }
    }
  }
  return false;
}

}  // namespace tlmpu
