// The token search every device ID, status report and ZUZA reply decision is
// made with: ASCII letters compare without regard to case, nothing else folds.
#pragma once

#include <cstdint>

namespace tlmpu {

// Longest text and longest token a search accepts.
constexpr uint32_t kFindTextMaxLength = 65535;

// Index of the first occurrence of `token` in `text`, or -1. Both must be
// non-null with lengths of 1 to 65535, the token no longer than the text.
int32_t FindText(const char* text, const char* token);

// The same search within the first `textLength` bytes of a buffer that need
// not be terminated (stops early at a zero byte); lengths as above.
int32_t FindTextWithin(const char* text, uint32_t textLength, const char* token);

// ASCII case-insensitive comparison of `length` bytes. It compares in order
// and stops at the first difference, so when one side is a terminated text
// and the other holds no zero byte, nothing beyond that terminator is read.
bool EqualFolded(const char* a, const char* b, uint32_t length);

// The ASCII case folding used by all of the above.
inline unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace tlmpu
