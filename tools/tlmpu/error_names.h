// Names, meanings and hints of the library's PU_ERR_ codes, for messages.
#pragma once

#include <cstdint>
#include <string>

namespace tlmpu_tool {

struct ErrorInfo {
  uint32_t code;
  const char* name;     // "PU_ERR_PORT_IN_USE"
  const char* meaning;  // one line, lower case
  const char* hint;     // one line a user can act on, or "" when none helps
};

// The entry of `code`, or null for a code the library does not define.
const ErrorInfo* FindError(uint32_t code);

// "PU_ERR_PORT_IN_USE (0x20070001)", or "error 0x00000005" for other codes.
std::string DescribeError(uint32_t code);

// "0x20070001": eight hexadecimal digits, upper case.
std::string HexCode(uint32_t code);

}  // namespace tlmpu_tool
