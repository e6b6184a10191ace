// The real Windows as the tool's host: the machine is the one the tool runs
// on, so there is no machine file, no virtual clock and no transfer trace.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "failure.h"
#include "host.h"
#include "port_mutex_name.h"

namespace tlmpu_tool {

void PrepareHost(const HostSetup& setup) {
  if (!setup.machineFile.empty())
    throw ToolFailure(
        kExitUnavailable,
        "--machine needs the simulated machine; on Windows tlmpu runs on the real one");
  if (setup.trace != nullptr)
    throw ToolFailure(kExitUnavailable,
                      "--trace needs the simulated machine; on Windows use a USB or network "
                      "capture tool");
  // --fast has nothing to speed up: the pauses are the system's own.
}

bool CommandLineIsUtf8() {
  return false;
}

uint32_t LastError() {
  return GetLastError();
}

std::string ProgramFile() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

int32_t LibraryDllGetVersion(PuDllVersionInfo* info) {
  using Export = int32_t(PU_CALL*)(PuDllVersionInfo*);
  HMODULE library = GetModuleHandleA("tlmpu.dll");
  FARPROC entry = library != nullptr ? GetProcAddress(library, "DllGetVersion") : nullptr;
  if (entry == nullptr)
    return PU_HRESULT_INVALID_ARG;
  return reinterpret_cast<Export>(reinterpret_cast<void*>(entry))(info);
}

void Pause(uint32_t milliseconds) {
  Sleep(milliseconds);
}

uint64_t ClockMs() {
  return GetTickCount();
}

bool NamedMutexExists(const std::string& name) {
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  if (mutex != nullptr) {
    CloseHandle(mutex);
    return true;
  }
  // A mutex of another user's session exists but cannot be opened.
  return GetLastError() == ERROR_ACCESS_DENIED;
}

std::optional<Bytes> ReadSharedPortTable() {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, kPortTableName);
  if (mapping == nullptr)
    return std::nullopt;
  std::optional<Bytes> table;
  if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kPortTableBytes)) {
    const auto* bytes = static_cast<const uint8_t*>(view);
    table = Bytes(bytes, bytes + kPortTableBytes);
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return table;
}

ShareGuardHold::ShareGuardHold() {
  guard_ = CreateMutexA(nullptr, FALSE, kShareGuardName);
  if (guard_ != nullptr)
    WaitForSingleObject(guard_, INFINITE);  // an abandoned guard counts as taken
}

ShareGuardHold::~ShareGuardHold() {
  if (guard_ != nullptr) {
    ReleaseMutex(guard_);
    CloseHandle(guard_);
  }
}

}  // namespace tlmpu_tool
