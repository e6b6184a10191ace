// The IEEE 1284 device ID split into its fields, for display only: the
// library itself never splits it, and every decision stays the library's.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tlmpu_tool {

using DeviceIdField = std::pair<std::string, std::string>;  // key, value

// "KEY:value;" fields in order; text after the last ';' that has a ':' is
// taken as a field too (some printers leave the last ';' out). Keys are
// trimmed of spaces; values are kept as they are.
std::vector<DeviceIdField> SplitDeviceId(const std::string& deviceId);

// The value of the first field whose key matches (letter case ignored), or
// "" when there is none. Both "CMD" and "COMMAND SET" name the command sets.
std::string FieldValue(const std::vector<DeviceIdField>& fields, const std::string& key);

// A comma-separated list ("VKL,PLI,IVEC") as its elements, trimmed.
std::vector<std::string> SplitList(const std::string& value);

}  // namespace tlmpu_tool
