#include "transport/monitor_table.h"

#include <cstring>

#include "base/port_names.h"

namespace tlmpu {

const MonitorModule kMonitorModules[2] = {
    {"vidirav", ParseMonitorUsbPortName},
    {"ViRuzEza", ParseQsMonitorUsbPortName},
};

const char* MonitorModuleName(const char* portName) {
  for (const MonitorModule& module : kMonitorModules) {
    if (module.serves(portName) != -1)
      return module.fileName;
  }
  return nullptr;
}

bool TakeMonitorTable(HMODULE module, MonitorFunctionTable* table) {
  auto initialize = reinterpret_cast<InitializeMonitorExFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "InitializeMonitorEx")));
  if (initialize == nullptr || !initialize(nullptr, table))
    return false;
  const size_t required[] = {
      kMonitorOpenPort, kMonitorStartDocPort, kMonitorWritePort, kMonitorGetPrinterDataFromPort,
      kMonitorReadPort, kMonitorEndDocPort,   kMonitorClosePort};
  for (size_t slot : required) {
    if (table->slot[slot] == nullptr)
      return false;
  }
  return true;
}

BOOL StartMonitorDocument(const MonitorFunctionTable& table, HANDLE port) {
  MonitorDocInfo docInfo;
  std::memset(&docInfo, 0, sizeof docInfo);
  auto startDoc = MonitorSlot<MonitorStartDocPortFn>(table, kMonitorStartDocPort);
  return startDoc(port, nullptr, 0, kMonitorDocInfoLevel, reinterpret_cast<LPBYTE>(&docInfo));
}

}  // namespace tlmpu
