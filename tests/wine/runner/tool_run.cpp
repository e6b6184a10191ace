/*
 * Runs a separate program with its standard output redirected into an anonymous pipe and hands
 * back the collected text and exit code. The parent polls the pipe instead of blocking on it, so a
 * silent or hanging child cannot hold the test past the time limit.
 */
#include "runner/tool_run.h"

#include <windows.h>

#include <vector>

#include "runner/wine_runner.h"

namespace wine_test {
namespace {

constexpr DWORD kToolWaitMs = 60000;

}  // namespace

ToolRun RunTool(const std::string& arguments) {
  ToolRun run;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
    return run;
  // The child inherits all inheritable handles, so the read end is taken out and stays with the
  // parent alone.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE discard =
      CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);

  std::string program = BesideProgram("tlmpu.exe");
  std::string line = "\"" + program + "\" " + arguments;
  std::vector<char> mutableLine(line.begin(), line.end());
  mutableLine.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = writeEnd;
  startup.hStdError = discard;
  PROCESS_INFORMATION info = {};
  run.started = CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, 0,
                               nullptr, nullptr, &startup, &info) != FALSE;
  // While the parent held its own copy of the write end, the pipe would never break; now
  // PeekNamedPipe fails once the child's copies are gone, which ends the loop below.
  CloseHandle(writeEnd);
  if (discard != INVALID_HANDLE_VALUE)
    CloseHandle(discard);
  if (run.started) {
    // Read until the tool's end of the pipe closes, then collect its code.
    DWORD start = GetTickCount();
    char chunk[4096];
    DWORD got = 0;
    // The unsigned difference stays correct when the tick count wraps to zero.
    while (GetTickCount() - start < kToolWaitMs) {
      DWORD available = 0;
      if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr))
        break;
      if (available == 0) {
        // The 5 ms wait paces the polling. The second peek catches output written between the
        // first peek and the exit.
        if (WaitForSingleObject(info.hProcess, 5) == WAIT_OBJECT_0 &&
            PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available == 0)
          break;
        continue;
      }
      if (!ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr))
        break;
      run.output.append(chunk, got);
    }
    // A tool that must be killed is reported as not started, though the output read so far is
    // kept.
    if (WaitForSingleObject(info.hProcess, 5000) != WAIT_OBJECT_0) {
      TerminateProcess(info.hProcess, 99);
      run.started = false;
    }
    GetExitCodeProcess(info.hProcess, &run.exitCode);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  CloseHandle(readEnd);
  return run;
}

}  // namespace wine_test
