#include "tools/tlmpu/port_mutex_name.h"

#include <cstdint>
#include <cstdio>

#include "tools/tlmpu/host.h"

namespace tlmpu_tool {
namespace {

constexpr size_t kPrefixCharacters = 8;
constexpr uint32_t kAdlerModulus = 65521;

// Adler-32 over the UTF-16LE bytes, the sums reduced once at the end as the
// library does (the same as standard Adler-32 for names this short).
uint32_t NameChecksum(const std::vector<uint16_t>& wide) {
  uint32_t s1 = 1, s2 = 0;
  for (uint16_t unit : wide) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)};
    for (uint8_t b : bytes) {
      s1 += b;
      s2 += s1;
    }
  }
  return (s2 % kAdlerModulus) * 65536u + (s1 % kAdlerModulus);
}

}  // namespace

std::string PortMutexName(const std::string& portName) {
  // The system converts the name, as it does for the library.
  auto wide = AnsiToUtf16(portName);
  if (!wide)
    return "";
  std::string prefix = portName.substr(0, kPrefixCharacters);
  for (char& c : prefix)
    if (c == '\\')
      c = '_';
  char name[300];
  std::snprintf(name, sizeof name, "Global\\objectfilemutex_tlmshare-%s-%08x", prefix.c_str(),
                NameChecksum(*wide));
  return name;
}

}  // namespace tlmpu_tool
