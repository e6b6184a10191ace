// Feeds arbitrary names to every port-name parser and checks that each
// answer is -1 or a number its kind allows, and that the combined tests
// agree with the parsers they are built from.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/port_names.h"

using namespace tlmpu;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

void RequireInRange(int32_t value, int32_t low, int32_t high) {
  Require(value == -1 || (value >= low && value <= high));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The name in a block of its exact size plus its zero, so reading past
  // the terminator is caught.
  std::vector<char> name(data, data + size);
  name.push_back('\0');
  const char* n = name.data();

  RequireInRange(ParseUsbPortName(n), 0, 127);
  RequireInRange(ParseNetworkPortName(n), 0, 0);
  const int32_t monitor = ParseMonitorUsbPortName(n);
  const int32_t qsMonitor = ParseQsMonitorUsbPortName(n);
  RequireInRange(monitor, 1, 100);
  RequireInRange(qsMonitor, 1, 100);
  RequireInRange(ParseLptPortName(n), 1, 3);
  RequireInRange(ParseIrPortName(n), 0, 0);
  RequireInRange(ParseComPortName(n), 1, 9);
  RequireInRange(Parse1394PortName(n), 0, 127);

  Require(ParseAnyMonitorUsbPortName(n) == (monitor != -1 ? monitor : qsMonitor));
  Require(IsMonitorUsbPortName(n) == (monitor != -1 || qsMonitor != -1));
  const bool local = ParseUsbPortName(n) != -1 || monitor != -1 || qsMonitor != -1;
  Require(IsLocalUsbPortName(n) == (local ? 0 : -1));
  return 0;
}
