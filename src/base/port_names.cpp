#include "base/port_names.h"

#include <cstring>

namespace tlmpu {
namespace {

// A character as a signed byte widened to 16 bits.
int16_t Wide(char c) {
  return static_cast<int16_t>(static_cast<signed char>(c));
}

bool HasPrefix(const char* name, const char* prefix) {
  return name != nullptr && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

bool EndsProperly(char next) {
  return next == ':' || next == '\0';
}

// Shared by the one- and two-character forms: `digits` characters at `at`
// must be non-zero; value = sum of weight * c minus the bias, on 16 bits.
int32_t ParseNumber(const char* name, size_t at, int digits, uint16_t low, uint16_t high) {
  static const int16_t kWeights[3][3] = {{1, 0, 0}, {10, 1, 0}, {100, 10, 1}};
  uint16_t value = 0;
  uint16_t bias = 0;
  for (int i = 0; i < digits; ++i) {
    char c = name[at + i];
    if (c == '\0')
      return -1;
    value = static_cast<uint16_t>(value + kWeights[digits - 1][i] * Wide(c));
    bias = static_cast<uint16_t>(bias + kWeights[digits - 1][i] * '0');
  }
  value = static_cast<uint16_t>(value - bias);
  if (value < low || value > high)
    return -1;
  if (!EndsProperly(name[at + digits]))
    return -1;
  return value;
}

}  // namespace

int32_t ParseUsbPortName(const char* name) {
  if (!HasPrefix(name, "USB"))
    return -1;
  return ParseNumber(name, 3, 3, 0, 127);
}

int32_t ParseNetworkPortName(const char* name) {
  if (!HasPrefix(name, "TLVKNP_") || name[7] == '\0')
    return -1;
  return 0;
}

int32_t ParseMonitorUsbPortName(const char* name) {
  if (!HasPrefix(name, "USBPRN"))
    return -1;
  return ParseNumber(name, 6, 2, 1, 100);
}

int32_t ParseQsMonitorUsbPortName(const char* name) {
  if (!HasPrefix(name, "QSUSBPRN"))
    return -1;
  return ParseNumber(name, 8, 2, 1, 100);
}

int32_t ParseLptPortName(const char* name) {
  if (!HasPrefix(name, "LPT"))
    return -1;
  return ParseNumber(name, 3, 1, 1, 3);
}

int32_t ParseIrPortName(const char* name) {
  if (!HasPrefix(name, "IR") || !EndsProperly(name[2]))
    return -1;
  return 0;
}

int32_t ParseComPortName(const char* name) {
  if (!HasPrefix(name, "COM"))
    return -1;
  return ParseNumber(name, 3, 1, 1, 9);
}

// Unlike the other forms, only decimal digits count and no ':' may follow.
int32_t Parse1394PortName(const char* name) {
  if (!HasPrefix(name, "TLVK1394_"))
    return -1;
  int32_t value = 0;
  for (int i = 9; i < 12; ++i) {
    char c = name[i];
    if (c < '0' || c > '9')
      return -1;  // also stops at the terminator
    value = value * 10 + (c - '0');
  }
  if (name[12] != '\0' || value > 127)
    return -1;
  return value;
}

int32_t ParseAnyMonitorUsbPortName(const char* name) {
  int32_t number = ParseMonitorUsbPortName(name);
  return number != -1 ? number : ParseQsMonitorUsbPortName(name);
}

bool IsMonitorUsbPortName(const char* name) {
  return ParseAnyMonitorUsbPortName(name) != -1;
}

int32_t IsLocalUsbPortName(const char* name) {
  return (ParseUsbPortName(name) != -1 || IsMonitorUsbPortName(name)) ? 0 : -1;
}

}  // namespace tlmpu
