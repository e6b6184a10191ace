// Small port monitor modules of the tests' own, registered in the simulated
// system directory under a monitor's file name. Each serves the ports it is
// given, records every call made to it and counts the ports left open. They
// answer only what the working port search and a monitor port open need:
// documents start (or are refused), writes are taken whole, reads return
// nothing and the device ID query (control code 17) returns the port's ID.
#pragma once

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/monitor_function_table.h"
#include "win32/machine.h"

namespace tlmpu_test {

struct TestMonitorPort {
  std::string name;
  bool refusesStartDoc = false;
  std::string deviceId = "MFG:Talvo;CMD:ZUZA;MDL:Kx100;";
};

struct TestMonitorSetup {
  std::vector<TestMonitorPort> ports;
  bool initializeFails = false;  // InitializeMonitorEx returns FALSE
  int missingSlot = -1;          // slot of the function table left null
};

namespace test_monitors_detail {

constexpr size_t kSlots = tlmpu::kMonitorSlots;
constexpr DWORD kDeviceIdControlCode = 17;

struct MonitorState {
  std::string fileName;
  TestMonitorSetup setup;
  std::map<uintptr_t, std::string> openPorts;  // port handle -> name
  uintptr_t nextPort = 0;
};
inline std::array<MonitorState, 2> monitors;
inline std::vector<std::string> events;

inline void Note(const MonitorState& monitor, const std::string& what) {
  events.push_back(monitor.fileName + " " + what);
}

inline const TestMonitorPort* FindPort(const MonitorState& monitor, const std::string& name) {
  for (const auto& port : monitor.setup.ports)
    if (port.name == name)
      return &port;
  return nullptr;
}

template <int N>
struct Entries {
  static MonitorState& Self() { return monitors[N]; }
  static const TestMonitorPort* Port(HANDLE port) {
    auto it = Self().openPorts.find(reinterpret_cast<uintptr_t>(port));
    return it == Self().openPorts.end() ? nullptr : FindPort(Self(), it->second);
  }
  static std::string Name(HANDLE port) {
    auto it = Self().openPorts.find(reinterpret_cast<uintptr_t>(port));
    return it == Self().openPorts.end() ? "(not open)" : it->second;
  }

  static BOOL WINAPI OpenPort(LPSTR name, HANDLE* port) {
    Note(Self(), std::string("OpenPort ") + (name ? name : "(null)"));
    if (name == nullptr || port == nullptr || FindPort(Self(), name) == nullptr) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    uintptr_t handle = (N + 1) * 0x10000 + (++Self().nextPort);
    Self().openPorts[handle] = name;
    *port = reinterpret_cast<HANDLE>(handle);
    return TRUE;
  }
  static BOOL WINAPI StartDocPort(HANDLE port, LPSTR printerName, DWORD jobId, DWORD level,
                                  LPBYTE docInfo) {
    (void)printerName;
    (void)jobId;
    (void)level;
    (void)docInfo;
    Note(Self(), "StartDocPort " + Name(port));
    const TestMonitorPort* found = Port(port);
    if (found == nullptr || found->refusesStartDoc) {
      SetLastError(ERROR_IO_DEVICE);
      return FALSE;
    }
    return TRUE;
  }
  static BOOL WINAPI WritePort(HANDLE port, LPBYTE data, DWORD bytes, LPDWORD written) {
    (void)data;
    Note(Self(), "WritePort " + Name(port));
    *written = bytes;
    return Port(port) != nullptr;
  }
  static BOOL WINAPI ReadPort(HANDLE port, LPBYTE buffer, DWORD bytes, LPDWORD read) {
    (void)buffer;
    (void)bytes;
    Note(Self(), "ReadPort " + Name(port));
    *read = 0;
    return Port(port) != nullptr;
  }
  static BOOL WINAPI EndDocPort(HANDLE port) {
    Note(Self(), "EndDocPort " + Name(port));
    return Port(port) != nullptr;
  }
  static BOOL WINAPI ClosePort(HANDLE port) {
    Note(Self(), "ClosePort " + Name(port));
    return Self().openPorts.erase(reinterpret_cast<uintptr_t>(port)) == 1;
  }
  static BOOL WINAPI GetPrinterDataFromPort(HANDLE port, DWORD controlCode, LPWSTR valueName,
                                            LPWSTR input, DWORD inputBytes, LPWSTR output,
                                            DWORD outputBytes, LPDWORD returned) {
    (void)valueName;
    (void)input;
    (void)inputBytes;
    Note(Self(), "GetPrinterDataFromPort " + std::to_string(controlCode) + " " + Name(port));
    const TestMonitorPort* found = Port(port);
    if (found == nullptr || returned == nullptr)
      return FALSE;
    *returned = 0;
    if (controlCode != kDeviceIdControlCode)
      return TRUE;
    if (output == nullptr || outputBytes < found->deviceId.size())
      return FALSE;
    std::memcpy(output, found->deviceId.data(), found->deviceId.size());
    *returned = static_cast<DWORD>(found->deviceId.size());
    return TRUE;
  }
  static BOOL WINAPI InitializeMonitorEx(LPSTR registryRoot, tlmpu::MonitorFunctionTable* table) {
    (void)registryRoot;
    Note(Self(), "InitializeMonitorEx");
    if (Self().setup.initializeFails || table == nullptr)
      return FALSE;
    void* slots[kSlots] = {};
    slots[1] = reinterpret_cast<void*>(&OpenPort);
    slots[3] = reinterpret_cast<void*>(&StartDocPort);
    slots[4] = reinterpret_cast<void*>(&WritePort);
    slots[5] = reinterpret_cast<void*>(&ReadPort);
    slots[6] = reinterpret_cast<void*>(&EndDocPort);
    slots[7] = reinterpret_cast<void*>(&ClosePort);
    slots[11] = reinterpret_cast<void*>(&GetPrinterDataFromPort);
    if (Self().setup.missingSlot >= 0 && Self().setup.missingSlot < static_cast<int>(kSlots))
      slots[Self().setup.missingSlot] = nullptr;
    std::memcpy(table, slots, sizeof slots);
    return TRUE;
  }
};

// The module goes in as the monitor's file name both with the default
// extension (what LoadLibraryA on Windows looks for when the library names
// the monitor without one) and without it, so the tests do not depend on
// which of the two the simulated LoadLibraryA resolves.
template <int N>
void Install(const std::string& fileName, TestMonitorSetup setup) {
  monitors[N] = MonitorState{fileName, std::move(setup), {}, 0};
  for (const std::string& file : {fileName, fileName + ".dll"})
    winsim::RegisterModule(
        file, {winsim::Export("InitializeMonitorEx", &Entries<N>::InitializeMonitorEx)});
}

}  // namespace test_monitors_detail

// Registers "vidirav" and "ViRuzEza" (a monitor left out gets no module) and
// forgets the calls and ports of earlier ones.
inline void InstallTestMonitors(const TestMonitorSetup* vidirav, const TestMonitorSetup* viRuzEza) {
  test_monitors_detail::events.clear();
  test_monitors_detail::monitors = {};
  if (vidirav != nullptr)
    test_monitors_detail::Install<0>("vidirav", *vidirav);
  if (viRuzEza != nullptr)
    test_monitors_detail::Install<1>("ViRuzEza", *viRuzEza);
}

// Every call made to the test monitors since they were installed, in order,
// as "<monitor> <call> <port>", e.g. "vidirav StartDocPort USBPRN01".
inline const std::vector<std::string>& MonitorEvents() {
  return test_monitors_detail::events;
}

// Ports opened through the test monitors and not closed.
inline size_t OpenMonitorPorts() {
  return test_monitors_detail::monitors[0].openPorts.size() +
         test_monitors_detail::monitors[1].openPorts.size();
}

}  // namespace tlmpu_test
