// Text services. The simulated ANSI code page is Windows-1252 taken as
// Latin-1: every byte maps to the UTF-16 unit of the same value.
#include <cstring>

#include "faults.h"
#include "sim_internal.h"

namespace winsim {
namespace {
const FaultableEntry kMultiByteToWideChar("MultiByteToWideChar", ERROR_INVALID_PARAMETER);
}  // namespace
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
    wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
  return static_cast<int>(count);
}

// Upper-cases ASCII and the Latin-1 letters, in place; it cannot fail.
extern "C" LPSTR WINAPI CharUpperA(LPSTR text) {
  winsim::LogCall("CharUpperA");
  if (text == nullptr)
    return nullptr;
  for (char* p = text; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
      *p = static_cast<char>(c - 32);
  }
  return text;
}

// Case-sensitive comparison; only the sign of the result is documented.
extern "C" int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
  winsim::LogCall("lstrcmpA");
  if (a == nullptr || b == nullptr)
    return a == b ? 0 : (a == nullptr ? -1 : 1);
  int result = std::strcmp(a, b);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
