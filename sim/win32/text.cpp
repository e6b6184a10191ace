// Text services. The simulated ANSI code page is Windows-1252 (the code
// page argument is not looked at): bytes map to the UTF-16 unit of the same
// value except 0x80-0x9F, which hold the code page's own letters and signs;
// its five unassigned bytes map to the control characters of their value,
// as Windows maps them.
#include <cstring>

#include "faults.h"
#include "sim_internal.h"

namespace winsim {
namespace {
const FaultableEntry kMultiByteToWideChar("MultiByteToWideChar", ERROR_INVALID_PARAMETER);

constexpr WCHAR kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

}  // namespace

char16_t WideFromAnsiByte(unsigned char c) {
  return c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : static_cast<char16_t>(c);
}

std::optional<char> AnsiByteFromWide(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
    return static_cast<char>(unit);
  for (unsigned byte = 0x80; byte < 0xA0; ++byte)
    if (kWindows1252High[byte - 0x80] == unit)
      return static_cast<char>(byte);
  return std::nullopt;
}

}  // namespace winsim

extern "C" int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textBytes,
                                          LPWSTR wide, int wideChars) {
  winsim::LogCall("MultiByteToWideChar", std::to_string(codePage) + "," + std::to_string(flags));
  if (auto error = winsim::kMultiByteToWideChar.Fault()) {
    SetLastError(*error);
    return 0;
  }
  if (text == nullptr || textBytes == 0 || wideChars < 0 || (wide == nullptr && wideChars != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // -1 means "up to and with the terminating zero".
  size_t count = textBytes < 0 ? std::strlen(text) + 1 : static_cast<size_t>(textBytes);
  if (wideChars == 0)
    return static_cast<int>(count);
  if (count > static_cast<size_t>(wideChars)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < count; ++i)
    wide[i] = winsim::WideFromAnsiByte(static_cast<unsigned char>(text[i]));
  return static_cast<int>(count);
}

// Upper-cases the letters of Windows-1252 in place: ASCII, the Latin-1
// letters and the code page's own s/z with caron, oe and y with diaeresis.
// It cannot fail.
extern "C" LPSTR WINAPI CharUpperA(LPSTR text) {
  winsim::LogCall("CharUpperA");
  if (text == nullptr)
    return nullptr;
  for (char* p = text; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
      *p = static_cast<char>(c - 32);
    else if (c == 0x9A || c == 0x9C || c == 0x9E)  // š œ ž
      *p = static_cast<char>(c - 0x10);
    else if (c == 0xFF)  // ÿ
      *p = static_cast<char>(0x9F);
  }
  return text;
}

// Case-sensitive comparison by byte value. Only the sign of the result is
// documented; Windows orders by the locale's word sort (so "a" < "B" there),
// which the library never relies on: it only tests for equality.
extern "C" int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
  winsim::LogCall("lstrcmpA");
  if (a == nullptr || b == nullptr)
    return a == b ? 0 : (a == nullptr ? -1 : 1);
  int result = std::strcmp(a, b);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
