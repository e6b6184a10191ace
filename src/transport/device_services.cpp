#include "transport/device_services.h"

#include "base/port_handle.h"
#include "transport/system_library.h"

namespace tlmpu {
namespace {

// F is deduced from the handle's field, so the address takes that field's type. A missing export
// stores null there.
template <class F>
bool Take(HMODULE module, const char* name, F& entry) {
  entry = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return entry != nullptr;
}

void ClearEntries(PortHandle* handle) {
  handle->setupDiGetClassDevs = nullptr;
  handle->setupDiEnumDeviceInterfaces = nullptr;
  handle->setupDiDestroyDeviceInfoList = nullptr;
  handle->setupDiOpenDeviceInterfaceRegKey = nullptr;
  handle->setupDiGetDeviceInterfaceDetail = nullptr;
  handle->cancelIo = nullptr;
}

}  // namespace

uint32_t BindDeviceServices(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);
  // Set before the generation check, so a handle that loads nothing still has null modules.
  handle->setupApiModule = nullptr;
  handle->kernelModule = nullptr;
  if (handle->platformGeneration == PU_PLATFORM_9X)
    return 1;

  HMODULE setupApi = LoadSystemLibrary("SETUPAPI.DLL");
  HMODULE kernel = LoadSystemLibrary("KERNEL32.DLL");
  // Evaluation stops at the first failure, so no lookup runs on a null module. If CancelIo is
  // missing, the five SETUPAPI addresses are already stored, which is why the failure path clears
  // them.
  bool bound =
      setupApi != nullptr && kernel != nullptr &&
      Take(setupApi, "SetupDiGetClassDevsA", handle->setupDiGetClassDevs) &&
      Take(setupApi, "SetupDiEnumDeviceInterfaces", handle->setupDiEnumDeviceInterfaces) &&
      Take(setupApi, "SetupDiDestroyDeviceInfoList", handle->setupDiDestroyDeviceInfoList) &&
      Take(setupApi, "SetupDiOpenDeviceInterfaceRegKey",
           handle->setupDiOpenDeviceInterfaceRegKey) &&
      Take(setupApi, "SetupDiGetDeviceInterfaceDetailA", handle->setupDiGetDeviceInterfaceDetail) &&
      Take(kernel, "CancelIo", handle->cancelIo);
  if (bound) {
    handle->setupApiModule = setupApi;
    handle->kernelModule = kernel;
    return 1;
  }
  ClearEntries(handle);
  if (setupApi != nullptr)
    FreeLibrary(setupApi);
  if (kernel != nullptr)
    FreeLibrary(kernel);
  // Set last, since the FreeLibrary calls could change the thread's last error.
  return FailWith(nullptr, PU_ERR_FAILED);
}

uint32_t UnbindDeviceServices(PortHandle* handle) {
  if (handle == nullptr)
    return FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);
  if (handle->platformGeneration == PU_PLATFORM_9X)
    return 1;
  // Nulling each module after freeing it lets a repeated call free nothing twice.
  if (handle->setupApiModule != nullptr) {
    FreeLibrary(handle->setupApiModule);
    handle->setupApiModule = nullptr;
  }
  if (handle->kernelModule != nullptr) {
    FreeLibrary(handle->kernelModule);
    handle->kernelModule = nullptr;
  }
  ClearEntries(handle);
  return 1;
}

}  // namespace tlmpu
