#include "discovery/monitor_probe.h"

#include <cstring>

#include "transport/monitor_table.h"
#include "transport/system_library.h"

namespace tlmpu {
namespace {

// A port is working when a document starts on it. It is closed again
// either way.
void ProbePort(const MonitorFunctionTable& table, LPSTR portName, const WorkingPortList& list) {
  HANDLE port = nullptr;
  if (!MonitorSlot<MonitorOpenPortFn>(table, kMonitorOpenPort)(portName, &port))
    return;
  if (StartMonitorDocument(table, port)) {
    AppendPortName(portName, list);
    MonitorSlot<MonitorEndDocPortFn>(table, kMonitorEndDocPort)(port);
  }
  MonitorSlot<MonitorClosePortFn>(table, kMonitorClosePort)(port);
}

}  // namespace

bool ProbeMonitorPorts(const MonitorModule& monitor, const SpoolerPortList& ports,
                       const WorkingPortList& list) {
  HMODULE module = LoadSystemLibrary(monitor.fileName);
  if (module == nullptr)
    return false;
  MonitorFunctionTable table;
  std::memset(&table, 0, sizeof table);
  if (!TakeMonitorTable(module, &table)) {
    FreeLibrary(module);
    return false;
  }
  for (DWORD i = 0; i < ports.count; ++i) {
    LPSTR name = ports.ports[i].pPortName;
    if (monitor.serves(name) != -1)
      ProbePort(table, name, list);
  }
  FreeLibrary(module);
  return true;
}

}  // namespace tlmpu
