#include "discovery/monitor_probe.h"

#include <cstring>

#include "base/port_handle.h"
#include "transport/system_library.h"

namespace tlmpu {
namespace {

// Slots of the monitor function table, and the entry points the probe calls.
constexpr size_t kOpenPortSlot = 1;
constexpr size_t kStartDocPortSlot = 3;
constexpr size_t kWritePortSlot = 4;
constexpr size_t kReadPortSlot = 5;
constexpr size_t kEndDocPortSlot = 6;
constexpr size_t kClosePortSlot = 7;
constexpr size_t kGetPrinterDataFromPortSlot = 11;

typedef BOOL(WINAPI* InitializeMonitorExFn)(LPSTR registryRoot, MonitorFunctionTable* table);
typedef BOOL(WINAPI* OpenPortFn)(LPSTR portName, HANDLE* port);
typedef BOOL(WINAPI* StartDocPortFn)(HANDLE port, LPSTR printerName, DWORD jobId, DWORD level,
                                     LPBYTE documentInfo);
typedef BOOL(WINAPI* EndDocPortFn)(HANDLE port);
typedef BOOL(WINAPI* ClosePortFn)(HANDLE port);

// The level-2 document information StartDocPort is given, all zero: five
// 32-bit fields on the system the monitors run on.
struct DocumentInfo {
  LPSTR documentName;
  LPSTR outputFile;
  LPSTR dataType;
  DWORD mode;
  DWORD jobId;
};
constexpr DWORD kDocumentInfoLevel = 2;

template <class F>
F Slot(const MonitorFunctionTable& table, size_t slot) {
  return reinterpret_cast<F>(table.slot[slot]);
}

// A monitor is used only with every entry point a monitor port open needs,
// so that a port listed here is one that puOpenPort can open.
constexpr size_t kRequiredSlots[] = {
    kOpenPortSlot, kStartDocPortSlot, kWritePortSlot, kGetPrinterDataFromPortSlot,
    kReadPortSlot, kEndDocPortSlot,   kClosePortSlot};

bool HasPortEntries(const MonitorFunctionTable& table) {
  for (size_t slot : kRequiredSlots)
    if (table.slot[slot] == nullptr)
      return false;
  return true;
}

bool InitializeMonitor(HMODULE module, MonitorFunctionTable* table) {
  auto initialize = reinterpret_cast<InitializeMonitorExFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "InitializeMonitorEx")));
  return initialize != nullptr && initialize(nullptr, table) && HasPortEntries(*table);
}

// A port is working when a document starts on it. It is closed again
// either way.
void ProbePort(const MonitorFunctionTable& table, LPSTR portName, const WorkingPortList& list) {
  HANDLE port = nullptr;
  if (!Slot<OpenPortFn>(table, kOpenPortSlot)(portName, &port))
    return;
  DocumentInfo documentInfo;
  std::memset(&documentInfo, 0, sizeof documentInfo);
  if (Slot<StartDocPortFn>(table, kStartDocPortSlot)(port, nullptr, 0, kDocumentInfoLevel,
                                                     reinterpret_cast<LPBYTE>(&documentInfo))) {
    AppendPortName(portName, list);
    Slot<EndDocPortFn>(table, kEndDocPortSlot)(port);
  }
  Slot<ClosePortFn>(table, kClosePortSlot)(port);
}

}  // namespace

bool ProbeMonitorPorts(const char* fileName, PortNameTest serves, const SpoolerPortList& ports,
                       const WorkingPortList& list) {
  HMODULE module = LoadSystemLibrary(fileName);
  if (module == nullptr)
    return false;
  MonitorFunctionTable table;
  std::memset(&table, 0, sizeof table);
  if (!InitializeMonitor(module, &table)) {
    FreeLibrary(module);
    return false;
  }
  for (DWORD i = 0; i < ports.count; ++i) {
    LPSTR name = ports.ports[i].pPortName;
    if (serves(name) != -1)
      ProbePort(table, name, list);
  }
  FreeLibrary(module);
  return true;
}

}  // namespace tlmpu
