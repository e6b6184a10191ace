/*
 * Makes text fit for JSON by converting what is not valid UTF-8. TextAsUtf8 walks a document
 * recursively and tests each string and key with IsUtf8; those that fail go through Utf8FromAnsi,
 * which has the host turn them into UTF-16 and encodes the result point by point with AppendUtf8.
 * Text that is already valid UTF-8 passes unchanged, even if it was meant in the ANSI code page.
 */
#include "tools/tlmpu/json_text.h"

#include "tools/tlmpu/host.h"

namespace tlmpu_tool {
namespace {

// The top bits go into the lead byte, then six bits into each following one: U+00E9 becomes C3 A9.
// Callers replace surrogates beforehand; they are not checked here.
void AppendUtf8(std::string& out, uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

bool IsUtf8(const std::string& text) {
  // RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = 0;
    // Narrowed for four lead bytes: E0 and F0 raise `low` to shut out overlong forms, ED lowers
    // `high` to shut out surrogates, F4 to stop at U+10FFFF. Leads C0 and C1 could only start
    // overlong forms, hence the C2 below.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      low = c == 0xE0 ? 0xA0 : 0x80;
      high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      low = c == 0xF0 ? 0x90 : 0x80;
      high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (i + static_cast<size_t>(extra) >= text.size())
      return false;  // cut short
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
        return false;
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::string Utf8FromAnsi(const std::string& text) {
  auto wide = AnsiToUtf16(text);
  std::string out;
  // Without a conversion ASCII is kept and each other byte becomes one U+FFFD.
  if (!wide) {
    for (size_t i = 0; i < text.size(); ++i)
      AppendUtf8(out, static_cast<unsigned char>(text[i]) < 0x80 ? text[i] : kReplacement);
    return out;
  }
  for (size_t i = 0; i < wide->size(); ++i) {
    uint32_t unit = (*wide)[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < wide->size() && (*wide)[i + 1] >= 0xDC00 &&
        (*wide)[i + 1] < 0xE000) {
      // Joins a surrogate pair: D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex). A surrogate
      // without its partner has no UTF-8 form and is replaced below.
      unit = 0x10000 + ((unit - 0xD800) << 10) + ((*wide)[i + 1] - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      unit = kReplacement;
    }
    AppendUtf8(out, unit);
  }
  return out;
}

Json TextAsUtf8(const Json& document) {
  if (document.is_string()) {
    const std::string& text = document.get_ref<const std::string&>();
    return IsUtf8(text) ? document : Json(Utf8FromAnsi(text));
  }
  if (document.is_array()) {
    Json converted = Json::array();
    for (const Json& item : document)
      converted.push_back(TextAsUtf8(item));
    return converted;
  }
  if (document.is_object()) {
    Json converted = Json::object();
    for (const auto& [key, value] : document.items())
      converted[IsUtf8(key) ? key : Utf8FromAnsi(key)] = TextAsUtf8(value);
    return converted;
  }
  return document;
}

}  // namespace tlmpu_tool
