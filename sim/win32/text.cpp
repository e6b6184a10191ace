// Text services in the machine's ANSI code page: Windows-1252 (Western
// European, the default) or Windows-1251 (Cyrillic). Bytes below 0x80 are
// ASCII; each page gives 0x80-0xFF its own letters and signs. A byte a page
// leaves unassigned maps to the control character of its value, as Windows
// maps it when MB_ERR_INVALID_CHARS is not asked for.
#include <atomic>
#include <cstring>

#include "faults.h"
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
const FaultableEntry kMultiByteToWideChar("MultiByteToWideChar", ERROR_INVALID_PARAMETER);

constexpr UINT kThreadAnsiCodePage = 3;  // CP_THREAD_ACP: the thread's, here the machine's

struct CodePage {
  uint32_t id;
  WCHAR high[128];  // the characters of bytes 0x80-0xFF
};

constexpr CodePage kWindows1252 = {
    kCodePageWindows1252,
    {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
        0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // 0xA0
        0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // 0xA8
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
        0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // 0xB8
        0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // 0xC0
        0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // 0xC8
        0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // 0xD0
        0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // 0xD8
        0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // 0xE0
        0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // 0xE8
        0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // 0xF0
        0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // 0xF8
    }};

// 0x98 is unassigned.
constexpr CodePage kWindows1251 = {
    kCodePageWindows1251,
    {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
        0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
        0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0
        0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
        0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
        0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8
        0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0
        0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
        0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
        0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8
    }};

// Set while the machine is built, read by every conversion.
std::atomic<const CodePage*> ansiCodePage{&kWindows1252};
ResetHook resetCodePage([] { ansiCodePage = &kWindows1252; });

const CodePage* FindCodePage(uint32_t id) {
  for (const CodePage* page : {&kWindows1252, &kWindows1251})
    if (page->id == id)
      return page;
  return nullptr;
}

char16_t WideOfByte(const CodePage& page, unsigned char c) {
  return c >= 0x80 ? page.high[c - 0x80] : static_cast<char16_t>(c);
}

// The capital of a small letter that either code page holds, or the
// character itself: ASCII, Latin-1, s and z with caron, oe, y with
// diaeresis; the Cyrillic alphabet with its Serbian, Macedonian, Ukrainian
// and Belarusian letters.
char16_t CapitalOf(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
    return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0430 && c <= 0x044F)  // а-я
    return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0450 && c <= 0x045F)  // ѐ-џ
    return static_cast<char16_t>(c - 0x50);
  switch (c) {
    case 0x0161:  // š
    case 0x0153:  // œ
    case 0x017E:  // ž
    case 0x0491:  // ґ
      return static_cast<char16_t>(c - 1);
    case 0x00FF:  // ÿ
      return 0x0178;
    default:
      return c;
  }
}

}  // namespace

bool SetAnsiCodePage(uint32_t codePage) {
  const CodePage* page = FindCodePage(codePage);
  if (page == nullptr)
    return false;
  ansiCodePage = page;
  return true;
}

uint32_t AnsiCodePage() {
  return ansiCodePage.load()->id;
}

char16_t WideFromAnsiByte(unsigned char c) {
  return WideOfByte(*ansiCodePage, c);
}

std::optional<char> AnsiByteFromWide(char16_t unit) {
  if (unit < 0x80)
    return static_cast<char>(unit);
  const CodePage* page = ansiCodePage;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
    if (page->high[byte - 0x80] == unit)
      return static_cast<char>(byte);
  return std::nullopt;
}

char16_t UpperInAnsiCodePage(char16_t c) {
  char16_t capital = CapitalOf(c);
  if (capital == c || !AnsiByteFromWide(c) || !AnsiByteFromWide(capital))
    return c;
  return capital;
}

}  // namespace winsim

extern "C" UINT WINAPI GetACP(void) {
  winsim::LogCall("GetACP");
  return winsim::AnsiCodePage();
}

extern "C" int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textBytes,
                                          LPWSTR wide, int wideChars) {
  winsim::LogCall("MultiByteToWideChar", std::to_string(codePage) + "," + std::to_string(flags));
  if (auto error = winsim::kMultiByteToWideChar.Fault()) {
    SetLastError(*error);
    return 0;
  }
  const winsim::CodePage* page = codePage == CP_ACP || codePage == winsim::kThreadAnsiCodePage
                                     ? winsim::ansiCodePage.load()
                                     : winsim::FindCodePage(codePage);
  if (page == nullptr || text == nullptr || textBytes == 0 || wideChars < 0 ||
      (wide == nullptr && wideChars != 0)) {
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
    wide[i] = winsim::WideOfByte(*page, static_cast<unsigned char>(text[i]));
  return static_cast<int>(count);
}

// Upper-cases the letters of the ANSI code page in place (a small letter
// whose capital the page holds). It cannot fail.
extern "C" LPSTR WINAPI CharUpperA(LPSTR text) {
  winsim::LogCall("CharUpperA");
  if (text == nullptr)
    return nullptr;
  for (char* p = text; *p != '\0'; ++p) {
    char16_t upper =
        winsim::UpperInAnsiCodePage(winsim::WideFromAnsiByte(static_cast<unsigned char>(*p)));
    *p = winsim::AnsiByteFromWide(upper).value_or(*p);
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
