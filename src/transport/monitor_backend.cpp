// Loading the port monitor that serves a port, and opening and closing the
// port through it.
#include "transport/monitor_backend.h"

#include <cstring>

#include "transport/monitor_table.h"
#include "transport/system_library.h"

namespace tlmpu {

uint32_t MonitorLoadAndOpen(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  const char* moduleName = MonitorModuleName(handle->portName);
  if (moduleName == nullptr)
    return StoreFailure(handle, PU_ERR_FAILED);
  HMODULE module = LoadSystemLibrary(moduleName);
  if (module == nullptr)
    return StoreFailure(handle, PU_ERR_FAILED);
  if (TakeMonitorTable(module, &handle->monitor) && MonitorPortOpen(handle)) {
    handle->monitorModule = module;
    return 1;
  }
  MonitorPortClose(handle);  // nothing to do unless a port is open
  FreeLibrary(module);
  // No slot may point into the module once it is gone.
  std::memset(&handle->monitor, 0, sizeof handle->monitor);
  return StoreFailure(handle, PU_ERR_FAILED);
}

uint32_t MonitorPortOpen(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (handle->monitorPort != nullptr)
    return StoreFailure(handle, PU_ERR_FAILED);
  HANDLE port = nullptr;
  auto openPort = MonitorSlot<MonitorOpenPortFn>(handle, kMonitorOpenPort);
  // A port that opens as null could never be told from a closed one.
  if (!openPort(handle->portName, &port) || port == nullptr)
    return StoreFailure(handle, PU_ERR_FAILED);
  if (!StartMonitorDocument(handle->monitor, port)) {
    MonitorSlot<MonitorClosePortFn>(handle, kMonitorClosePort)(port);
    return StoreFailure(handle, PU_ERR_DEVICE_OPEN);
  }
  handle->monitorPort = port;
  return 1;
}

uint32_t MonitorPortClose(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_FAILED);
  if (handle->monitorPort == nullptr)
    return StoreFailure(handle, PU_ERR_FAILED);
  // The monitor's answers change nothing: the port is given up either way.
  MonitorSlot<MonitorEndDocPortFn>(handle, kMonitorEndDocPort)(handle->monitorPort);
  MonitorSlot<MonitorClosePortFn>(handle, kMonitorClosePort)(handle->monitorPort);
  handle->monitorPort = nullptr;
  return 1;
}

void MonitorRelease(PortHandle* handle) {
  if (handle->monitorPort != nullptr)
    MonitorPortClose(handle);
  if (handle->monitorModule != nullptr) {
    FreeLibrary(handle->monitorModule);
    handle->monitorModule = nullptr;
  }
}

}  // namespace tlmpu
