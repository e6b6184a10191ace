// pulowWorkingPort and pulowWorkingPort4VKNP: which printer ports on this
// machine are alive, without opening any of them for a caller.
#include <cstring>

#include "discovery/device_interface_probe.h"
#include "discovery/monitor_probe.h"
#include "discovery/port_list.h"
#include "base/port_handle.h"
#include "base/port_names.h"

using namespace tlmpu;

namespace {

enum class SearchSystem { k9x, kNt5OrLater, kOther };

SearchSystem SystemOf(const OSVERSIONINFOA& version) {
  if (version.dwMajorVersion == 4 && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
    return SearchSystem::k9x;
  if (version.dwMajorVersion >= 5 && version.dwPlatformId == VER_PLATFORM_WIN32_NT)
    return SearchSystem::kNt5OrLater;
  return SearchSystem::kOther;
}

// What both searches begin with: the arguments, the count cleared, the
// spooler's ports and the system. false with the thread's last error set.
bool BeginSearch(char* buffer, uint32_t size, uint32_t* count, SpoolerPortList* ports,
                 SearchSystem* system) {
  if (buffer == nullptr || size == 0 || count == nullptr)
    return FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);
  *count = 0;
  if (!ReadSpoolerPorts(ports))
    return FailWith(nullptr, PU_ERR_FAILED);
  OSVERSIONINFOA version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) {
    FreeSpoolerPorts(ports);
    return FailWith(nullptr, PU_ERR_FAILED);
  }
  *system = SystemOf(version);
  return true;
}

// The system calls of a search leave their own last errors behind; a search
// that succeeds gives the caller's back.
uint32_t FinishSearch(bool found, DWORD callerError) {
  if (!found)
    return FailWith(nullptr, PU_ERR_FAILED);
  SetLastError(callerError);
  return 1;
}

// What finds the ports of one search; true when it found the search usable.
using PortFinder = bool (*)(SearchSystem system, const SpoolerPortList& ports,
                            const WorkingPortList& list);

uint32_t Search(char* buffer, uint32_t size, uint32_t* count, PortFinder find) {
  DWORD callerError = GetLastError();
  SpoolerPortList ports;
  SearchSystem system;
  if (!BeginSearch(buffer, size, count, &ports, &system))
    return 0;
  bool found = find(system, ports, WorkingPortList{buffer, size, count});
  FreeSpoolerPorts(&ports);
  return FinishSearch(found, callerError);
}

bool FindWorkingPorts(SearchSystem system, const SpoolerPortList& ports,
                      const WorkingPortList& list) {
  bool usable = false;
  if (system == SearchSystem::k9x) {
    // Both monitors are asked, in their order, into the same list.
    for (const MonitorModule& monitor : kMonitorModules)
      usable = ProbeMonitorPorts(monitor, ports, list) || usable;
  } else if (system == SearchSystem::kNt5OrLater) {
    // Only a non-empty port list is needed here: the names come from the
    // present printers, whether or not the spooler has their ports yet.
    usable = ProbeDeviceInterfaces(list);
  }
  return usable;
}

// Nothing is sent to the printers: a network port is listed whether or not
// its printer is switched on.
bool FindNetworkPorts(SearchSystem system, const SpoolerPortList& ports,
                      const WorkingPortList& list) {
  bool found = false;
  if (system == SearchSystem::kNt5OrLater) {
    for (DWORD i = 0; i < ports.count; ++i) {
      if (ParseNetworkPortName(ports.ports[i].pPortName) != -1) {
        AppendPortName(ports.ports[i].pPortName, list);  // found, even if it did not fit
        found = true;
      }
    }
  }
  return found;
}

}  // namespace

extern "C" uint32_t PU_CALL pulowWorkingPort(char* buffer, uint32_t size, uint32_t* count) {
  return Search(buffer, size, count, FindWorkingPorts);
}

extern "C" uint32_t PU_CALL pulowWorkingPort4VKNP(char* buffer, uint32_t size, uint32_t* count) {
  return Search(buffer, size, count, FindNetworkPorts);
}
