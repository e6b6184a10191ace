#include "tools/tlmpu/json_text.h"

#include "tools/tlmpu/host.h"

namespace tlmpu_tool {
namespace {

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
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : -1;
    if (extra < 0 || (extra == 1 && c < 0xC2) || i + extra >= text.size() + (extra == 0 ? 1 : 0))
      return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
        return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::string Utf8FromAnsi(const std::string& text) {
  auto wide = AnsiToUtf16(text);
  std::string out;
  if (!wide) {
    for (size_t i = 0; i < text.size(); ++i)
      AppendUtf8(out, static_cast<unsigned char>(text[i]) < 0x80 ? text[i] : kReplacement);
    return out;
  }
  for (size_t i = 0; i < wide->size(); ++i) {
    uint32_t unit = (*wide)[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < wide->size() && (*wide)[i + 1] >= 0xDC00 &&
        (*wide)[i + 1] < 0xE000) {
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
