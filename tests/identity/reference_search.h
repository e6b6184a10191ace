// Plain searches written straight from the definitions the library's
// searches must agree with; slow on purpose, and independent of src/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tlmpu/tlmpu.h"

namespace tlmpu_test {

inline unsigned char ReferenceFold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Compares `length` bytes as a fixed-size compare does; callers keep zero
// padding behind their texts in case it reaches beyond a terminator.
inline bool ReferenceEqual(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (ReferenceFold(static_cast<unsigned char>(a[i])) !=
        ReferenceFold(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

inline int32_t ReferenceFindText(const char* text, const char* token) {
  if (text == nullptr || token == nullptr)
    return -1;
  size_t textLength = std::strlen(text);
  size_t tokenLength = std::strlen(token);
  if (textLength < 1 || textLength > 65535 || tokenLength < 1 || tokenLength > 65535 ||
      tokenLength > textLength)
    return -1;
  for (size_t start = 0; start <= textLength - tokenLength; ++start) {
    if (ReferenceEqual(text + start, token, tokenLength))
      return static_cast<int32_t>(start);
  }
  return -1;
}

// The lookup of a device ID in a terminated table, by "MDL:%s;" tokens.
inline uint32_t ReferenceLookupModel(const char* deviceId, const PrinterDbEntry* table,
                                     int32_t count) {
  if (deviceId == nullptr || ReferenceFindText(deviceId, "MFG:Talvo;") < 0)
    return 0x80000000u;
  for (int32_t row = 0; row < count; ++row) {
    std::string name = table[row].modelName;
    if (name.empty())
      return 0;
    if (name.size() + 6 > 1024)
      continue;
    std::string token = "MDL:" + name + ";";
    if (ReferenceFindText(deviceId, token.c_str()) >= 0)
      return table[row].flags;
  }
  return 0;
}

}  // namespace tlmpu_test
