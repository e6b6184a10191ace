// The port monitor as the library calls it: the two monitor modules and the
// port-name forms they serve, their entry InitializeMonitorEx and the slots
// of the 13-slot function table that entry fills. Every call crosses into
// the monitor's module and so uses the system's calling convention. The
// port backend (monitor_backend.cpp) and the working port search
// (discovery/monitor_probe.cpp) both call monitors through this
// (monitor_table.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/port_handle.h"
#include "platform/monitor_function_table.h"

namespace tlmpu {

typedef BOOL(WINAPI* InitializeMonitorExFn)(LPSTR registryRoot, MonitorFunctionTable* table);
typedef BOOL(WINAPI* MonitorOpenPortFn)(LPSTR portName, HANDLE* port);
typedef BOOL(WINAPI* MonitorStartDocPortFn)(HANDLE port, LPSTR printerName, DWORD jobId,
                                            DWORD level, LPBYTE docInfo);
typedef BOOL(WINAPI* MonitorWritePortFn)(HANDLE port, LPBYTE data, DWORD length, LPDWORD written);
typedef BOOL(WINAPI* MonitorReadPortFn)(HANDLE port, LPBYTE buffer, DWORD length, LPDWORD read);
typedef BOOL(WINAPI* MonitorEndDocPortFn)(HANDLE port);
typedef BOOL(WINAPI* MonitorClosePortFn)(HANDLE port);
typedef BOOL(WINAPI* MonitorGetPrinterDataFromPortFn)(HANDLE port, DWORD controlCode,
                                                      LPWSTR valueName, LPWSTR input,
                                                      DWORD inputBytes, LPWSTR output,
                                                      DWORD outputBytes, LPDWORD returned);

// The slot at `index` of a table, as the function type F.
template <class F>
F MonitorSlot(const MonitorFunctionTable& table, size_t index) {
  return reinterpret_cast<F>(table.slot[index]);
}
template <class F>
F MonitorSlot(const PortHandle* handle, size_t index) {
  return MonitorSlot<F>(handle->monitor, index);
}

// Fills `table` from the module's InitializeMonitorEx; false when the entry
// is missing or fails, or the table lacks a slot a monitor port open needs
// (so a port a monitor lists is one puOpenPort can open).
bool TakeMonitorTable(HMODULE module, MonitorFunctionTable* table);
// Starts a document on the open `port` with all-zero document information.
BOOL StartMonitorDocument(const MonitorFunctionTable& table, HANDLE port);

// A monitor module and the test that picks the port names it serves (the
// port number, or -1 for a name it does not serve).
struct MonitorModule {
  const char* fileName;
  int32_t (*serves)(const char* portName);
};
// "vidirav" serves "USBPRNnn", "ViRuzEza" "QSUSBPRNnn", in the order the
// working port search asks them.
extern const MonitorModule kMonitorModules[2];
// The module that serves the port name's form, or null for neither form.
const char* MonitorModuleName(const char* portName);

}  // namespace tlmpu
