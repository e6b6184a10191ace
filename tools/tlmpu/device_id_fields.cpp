#include "tools/tlmpu/device_id_fields.h"

#include <cctype>

namespace tlmpu_tool {
namespace {

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The casts are needed because toupper is undefined for negative char values.
bool SameKey(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::vector<DeviceIdField> SplitDeviceId(const std::string& deviceId) {
  std::vector<DeviceIdField> fields;
  size_t start = 0;
  while (start < deviceId.size()) {
    size_t end = deviceId.find(';', start);
    std::string field = deviceId.substr(start, end == std::string::npos ? end : end - start);
    // Only the first colon separates, so "A:b:c" gives key "A" and value "b:c". A piece without a
    // colon is dropped.
    size_t colon = field.find(':');
    if (colon != std::string::npos)
      fields.emplace_back(Trim(field.substr(0, colon)), field.substr(colon + 1));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return fields;
}

std::string FieldValue(const std::vector<DeviceIdField>& fields, const std::string& key) {
  // The alias works one way: asking for CMD also finds COMMAND SET, but not the reverse.
  for (const auto& [name, value] : fields)
    if (SameKey(name, key) || (SameKey(key, "CMD") && SameKey(name, "COMMAND SET")))
      return value;
  return "";
}

std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(',', start);
    std::string item = Trim(value.substr(start, end == std::string::npos ? end : end - start));
    // Empty items are skipped, so "VKL,,PLI" gives two.
    if (!item.empty())
      items.push_back(item);
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return items;
}

}  // namespace tlmpu_tool
