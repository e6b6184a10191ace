#include "port_mutex_name.h"

#include <cstdint>
#include <cstdio>

namespace tlmpu_tool {
namespace {

constexpr size_t kPrefixCharacters = 8;
constexpr uint32_t kAdlerModulus = 65521;

// Adler-32 over the UTF-16LE bytes, the sums reduced once at the end as the
// library does (the same as standard Adler-32 for names this short).
uint32_t NameChecksum(const std::string& portName) {
  uint32_t s1 = 1, s2 = 0;
  for (unsigned char c : portName) {
    const uint8_t bytes[2] = {c, 0};
    for (uint8_t b : bytes) {
      s1 += b;
      s2 += s1;
    }
  }
  return (s2 % kAdlerModulus) * 65536u + (s1 % kAdlerModulus);
}

}  // namespace

std::string PortMutexName(const std::string& portName) {
  std::string prefix = portName.substr(0, kPrefixCharacters);
  for (char& c : prefix)
    if (c == '\\')
      c = '_';
  char name[300];
  std::snprintf(name, sizeof name, "Global\\objectfilemutex_tlmshare-%s-%08x", prefix.c_str(),
                NameChecksum(portName));
  return name;
}

}  // namespace tlmpu_tool
