// The real Windows as the tool's host: the machine is the one the tool runs
// on, so there is no machine file, no virtual clock and no transfer trace.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#include <winspool.h>

#include <cstdio>

#include "tools/tlmpu/failure.h"
#include "tools/tlmpu/host.h"
#include "tools/tlmpu/port_mutex_name.h"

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

// GetModuleFileNameA returns the buffer size when the path does not fit, so a length of MAX_PATH
// means a cut path. It is given up as empty, like a failed call.
std::string ProgramFile() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

int32_t LibraryDllGetVersion(PuDllVersionInfo* info) {
  using Export = int32_t(PU_CALL*)(PuDllVersionInfo*);
  // Finds the DLL only if the process has loaded it already, and adds no reference, so there is
  // nothing to free. A missing module or export ends in PU_HRESULT_INVALID_ARG.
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
  // Opens without creating, and closes at once: a handle kept here would itself keep the mutex
  // alive and make later probes find it.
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
  // The bytes are copied out because the view is gone after UnmapViewOfFile. If the view cannot be
  // mapped, `table` stays empty and the caller gets nullopt, as with no table at all.
  if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kPortTableBytes)) {
    const auto* bytes = static_cast<const uint8_t*>(view);
    table = Bytes(bytes, bytes + kPortTableBytes);
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return table;
}

bool ErrorIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

void WriteErrorFromSignal(const char* text) {
  unsigned length = 0;
  while (text[length] != '\0')
    ++length;
  // Goes straight to descriptor 2, past stdio's buffers and locks, which the interrupted code may
  // be using.
  _write(2, text, length);
}

namespace {

// The notice's own thread: it shows the line unless the wait ends first.
struct PendingNotice {
  // Both handles are null while no notice is pending; EndWaitNotice relies on that to be callable
  // at any time.
  HANDLE ended = nullptr;
  HANDLE thread = nullptr;
  std::string line;
};

PendingNotice& Notice() {
  static PendingNotice notice;
  return notice;
}

// A timeout means the wait is still going on, so the line is shown; a signalled event ends the
// thread silently. `line` needs no lock: it is set before the thread starts and changed only after
// the thread has been joined.
DWORD WINAPI ShowWhenDue(LPVOID) {
  if (WaitForSingleObject(Notice().ended, 1000) == WAIT_TIMEOUT) {
    std::fputs(Notice().line.c_str(), stderr);
    std::fflush(stderr);
  }
  return 0;
}

}  // namespace

void BeginWaitNotice(const std::string& line) {
  // Joins the thread of an earlier notice, which may still be reading the line replaced below.
  EndWaitNotice();
  PendingNotice& notice = Notice();
  notice.line = line;
  // Manual reset, initially unsignalled. If the thread cannot be created, the event alone remains
  // and EndWaitNotice closes it.
  notice.ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (notice.ended != nullptr)
    notice.thread = CreateThread(nullptr, 0, ShowWhenDue, nullptr, 0, nullptr);
}

void EndWaitNotice() {
  PendingNotice& notice = Notice();
  if (notice.thread != nullptr) {
    SetEvent(notice.ended);
    // Once this returns the thread can print nothing more, and the event it waited on can be
    // closed.
    WaitForSingleObject(notice.thread, INFINITE);
    CloseHandle(notice.thread);
    notice.thread = nullptr;
  }
  if (notice.ended != nullptr) {
    CloseHandle(notice.ended);
    notice.ended = nullptr;
  }
}

#include "tools/tlmpu/host/win32_calls.h"

}  // namespace tlmpu_tool
