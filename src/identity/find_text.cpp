#include "identity/find_text.h"

#include <cstring>

namespace tlmpu {
namespace {

constexpr size_t kMaxTextLength = 65535;

inline unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

int32_t Search(const char* text, size_t textLength, const char* token) {
  size_t tokenLength = strnlen(token, kMaxTextLength + 1);
  if (textLength == 0 || textLength > kMaxTextLength || tokenLength == 0 ||
      tokenLength > kMaxTextLength || tokenLength > textLength)
    return -1;
  const unsigned char first = Fold(static_cast<unsigned char>(token[0]));
  const size_t last = textLength - tokenLength;
  for (size_t start = 0; start <= last; ++start) {
    if (Fold(static_cast<unsigned char>(text[start])) != first) continue;
    if (EqualFolded(text + start + 1, token + 1, static_cast<uint32_t>(tokenLength - 1)))
      return static_cast<int32_t>(start);
  }
  return -1;
}

}  // namespace

bool EqualFolded(const char* a, const char* b, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

int32_t FindText(const char* text, const char* token) {
  if (text == nullptr || token == nullptr) return -1;
  return Search(text, strnlen(text, kMaxTextLength + 1), token);
}

int32_t FindTextWithin(const char* text, uint32_t textLength, const char* token) {
  if (text == nullptr || token == nullptr) return -1;
  return Search(text, strnlen(text, textLength), token);
}

}  // namespace tlmpu
