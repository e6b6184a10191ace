// EnumPortsA of the simulated print spooler: the local machine's port list
// at level 2, records first and their strings after the last record.
//
// Choices where Windows leaves room: only the local machine (a null or empty
// server name) is served, other names fail with ERROR_INVALID_NAME; only
// level 2 is offered, others fail with ERROR_INVALID_LEVEL. An empty list
// needs 0 bytes, so its size query succeeds with no port, as on Windows.
#include <cstring>
#include <mutex>

#include "faults.h"
#include "sim_internal.h"
#include "spooler_state.h"

namespace winsim {
namespace {
const FaultableEntry kEnumPortsA("EnumPortsA", ERROR_NOT_ENOUGH_MEMORY);
}  // namespace
}  // namespace winsim

extern "C" BOOL WINAPI EnumPortsA(LPSTR serverName, DWORD level, LPBYTE ports, DWORD portBytes,
                                  LPDWORD neededBytes, LPDWORD returned) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::LogCall("EnumPortsA", std::to_string(level) + "," + std::to_string(portBytes));
  if (auto error = winsim::kEnumPortsA.Fault())
    return winsim::RefuseWith(*error);
  if (serverName != nullptr && serverName[0] != '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (neededBytes == nullptr || returned == nullptr) {
    SetLastError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  *returned = 0;
  if (ports == nullptr && portBytes != 0) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }

  struct Texts {
    std::string name, monitor, description;
  };
  const auto& list = winsim::Spooler().ports;
  std::vector<Texts> texts;
  size_t needed = list.size() * sizeof(PORT_INFO_2A);
  for (const auto& port : list) {
    texts.push_back({winsim::AnsiFromWide(port.name), winsim::AnsiFromWide(port.monitorName),
                     winsim::AnsiFromWide(port.description)});
    needed += texts.back().name.size() + texts.back().monitor.size() +
              texts.back().description.size() + 3;
  }
  *neededBytes = static_cast<DWORD>(needed);
  if (portBytes < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }

  size_t next = list.size() * sizeof(PORT_INFO_2A);
  auto put = [&](const std::string& text) {
    auto* at = reinterpret_cast<LPSTR>(ports + next);
    std::memcpy(at, text.c_str(), text.size() + 1);
    next += text.size() + 1;
    return at;
  };
  for (size_t i = 0; i < list.size(); ++i) {
    PORT_INFO_2A record;
    std::memset(&record, 0, sizeof record);
    record.pPortName = put(texts[i].name);
    record.pMonitorName = put(texts[i].monitor);
    record.pDescription = put(texts[i].description);
    record.fPortType = list[i].type;
    std::memcpy(ports + i * sizeof record, &record, sizeof record);
  }
  *returned = static_cast<DWORD>(list.size());
  return TRUE;
}
