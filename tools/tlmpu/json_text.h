// JSON holds UTF-8. Text the tool has from the system and the printer is in
// the system's ANSI code page; what is not valid UTF-8 is converted from it,
// so that every document can be written and read back.
#pragma once

#include <string>

#include "tools/tlmpu/failure.h"

namespace tlmpu_tool {

bool IsUtf8(const std::string& text);

// `text` read in the ANSI code page, as UTF-8 (U+FFFD for what the system
// cannot convert).
std::string Utf8FromAnsi(const std::string& text);

// `document` with every string and key that is not UTF-8 converted.
Json TextAsUtf8(const Json& document);

}  // namespace tlmpu_tool
