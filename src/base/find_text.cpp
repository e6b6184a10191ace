#include "base/find_text.h"

#include <cstddef>
#include <cstring>

namespace tlmpu {
namespace {

// Length of a text, looking at no more than `limit` bytes (the result is then
// `limit`). memchr stops at the first zero, so a short text is not over-read.
size_t BoundedLength(const char* text, size_t limit) {
  const void* zero = std::memchr(text, 0, limit);
  return zero == nullptr ? limit : static_cast<size_t>(static_cast<const char*>(zero) - text);
}

// Horspool's search over folded bytes: the byte under the token's last
// position decides how far the window may move without passing a match, so
// windows are tried left to right and the first match is the one found.
int32_t Search(const char* text, size_t textLength, const char* token) {
  const size_t tokenLength = BoundedLength(token, kFindTextMaxLength + 1);
  if (textLength == 0 || textLength > kFindTextMaxLength || tokenLength == 0 ||
      tokenLength > kFindTextMaxLength || tokenLength > textLength)
    return -1;

  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const auto* tokenBytes = reinterpret_cast<const unsigned char*>(token);
  const size_t last = tokenLength - 1;
  uint16_t shift[256];
  for (uint16_t& s : shift)
    s = static_cast<uint16_t>(tokenLength);
  for (size_t i = 0; i < last; ++i)
    shift[FoldAscii(tokenBytes[i])] = static_cast<uint16_t>(last - i);
  const unsigned char tail = FoldAscii(tokenBytes[last]);

  for (size_t start = 0; start + last < textLength;) {
    const unsigned char under = FoldAscii(bytes[start + last]);
    if (under == tail && EqualFolded(text + start, token, static_cast<uint32_t>(last)))
      return static_cast<int32_t>(start);
    start += shift[under];
  }
  return -1;
}

}  // namespace

bool EqualFolded(const char* a, const char* b, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

int32_t FindText(const char* text, const char* token) {
  if (text == nullptr || token == nullptr)
    return -1;
  return Search(text, BoundedLength(text, kFindTextMaxLength + 1), token);
}

int32_t FindTextWithin(const char* text, uint32_t textLength, const char* token) {
  if (text == nullptr || token == nullptr)
    return -1;
  return Search(text, BoundedLength(text, textLength), token);
}

}  // namespace tlmpu
