#include "discovery/device_interface_probe.h"

#include <cstring>

#include "base/bounded_format.h"
#include "transport/printer_interface_key.h"
#include "transport/system_library.h"

namespace tlmpu {
namespace {

// Also what ends the walk when enumeration keeps failing with an error other than
// ERROR_NO_MORE_ITEMS.
constexpr DWORD kMaxInterfaces = 256;
constexpr size_t kPortNameBufferSize = 2048;

struct SetupApi {
  SetupDiGetClassDevsAFn getClassDevs;
  SetupDiEnumDeviceInterfacesFn enumDeviceInterfaces;
  SetupDiDestroyDeviceInfoListFn destroyDeviceInfoList;
  SetupDiOpenDeviceInterfaceRegKeyFn openDeviceInterfaceRegKey;
  SetupDiGetDeviceInterfaceDetailAFn getDeviceInterfaceDetail;
};

template <class F>
bool Take(HMODULE module, const char* name, F& entry) {
  entry = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return entry != nullptr;
}

// The same five entry points a handle binds, so that a device-setup library
// the open could not use is not used here either.
bool TakeSetupApi(HMODULE module, SetupApi* api) {
  // Stops at the first missing name, leaving the later pointers as they were, so the table may be
  // used only when this returns true.
  return Take(module, "SetupDiGetClassDevsA", api->getClassDevs) &&
         Take(module, "SetupDiEnumDeviceInterfaces", api->enumDeviceInterfaces) &&
         Take(module, "SetupDiDestroyDeviceInfoList", api->destroyDeviceInfoList) &&
         Take(module, "SetupDiOpenDeviceInterfaceRegKey", api->openDeviceInterfaceRegKey) &&
         Take(module, "SetupDiGetDeviceInterfaceDetailA", api->getDeviceInterfaceDetail);
}

// Whether the interface could be looked at: its port number was read.
bool ListInterfacePort(HKEY key, const WorkingPortList& list) {
  uint32_t number = 0;
  if (!ReadInterfacePortNumber(key, &number))
    return false;
  if (!IsClassDriverPrinter(key))
    return true;
  char name[kPortNameBufferSize] = {};
  if (BoundedFormat(name, sizeof name, "USB%03d", static_cast<int>(number)) == kFormatOk)
    AppendPortName(name, list);
  return true;
}

// false when interfaces were there but none of them could be looked at:
// "no printer attached" would then be a guess.
bool ListInterfacePorts(const SetupApi& api, HDEVINFO devices, const WorkingPortList& list) {
  bool seen = false;
  bool lookedAt = false;
  for (DWORD index = 0; index < kMaxInterfaces; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData;
    std::memset(&interfaceData, 0, sizeof interfaceData);
    interfaceData.cbSize = sizeof interfaceData;
    if (!api.enumDeviceInterfaces(devices, nullptr, &kUsbPrintInterfaceClass, index,
                                  &interfaceData)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS)
        break;
      seen = true;
      continue;
    }
    seen = true;
    HKEY key = api.openDeviceInterfaceRegKey(devices, &interfaceData, 0, KEY_READ);
    if (key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE))
      continue;
    if (ListInterfacePort(key, list))
      lookedAt = true;
    RegCloseKey(key);
  }
  return lookedAt || !seen;
}

}  // namespace

bool ProbeDeviceInterfaces(const WorkingPortList& list) {
  HMODULE module = LoadSystemLibrary("SETUPAPI.DLL");
  if (module == nullptr)
    return false;
  SetupApi api;
  std::memset(&api, 0, sizeof api);
  bool usable = TakeSetupApi(module, &api);
  if (usable) {
    HDEVINFO devices = api.getClassDevs(&kUsbPrintInterfaceClass, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // Without the device list nothing was looked at: "no printer attached"
    // would be a guess, so the search fails.
    usable = devices != nullptr && devices != INVALID_HANDLE_VALUE;
    if (usable) {
      usable = ListInterfacePorts(api, devices, list);
      api.destroyDeviceInfoList(devices);
    }
  }
  FreeLibrary(module);
  return usable;
}

}  // namespace tlmpu
