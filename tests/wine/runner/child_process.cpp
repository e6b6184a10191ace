/*
 * Runs a program with its standard input and output on two pipes and exchanges single lines with
 * it. The constructor sets process_ only when the program started, and Ask and Quit give up at
 * once without it. Ask polls for the answer up to a time limit and keeps bytes past the newline in
 * pending_. The destructor quits the program before closing the pipes.
 */
#include "runner/child_process.h"

#include <vector>

#include "runner/wine_runner.h"

namespace wine_test {
namespace {

constexpr DWORD kAnswerWaitMs = 15000;
constexpr DWORD kExitWaitMs = 10000;

}  // namespace

ChildProcess::ChildProcess(const char* programName) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE childInput = nullptr;
  HANDLE childOutput = nullptr;
  if (!CreatePipe(&childInput, &toChild_, &inheritable, 0))
    return;
  if (!CreatePipe(&fromChild_, &childOutput, &inheritable, 0)) {
    CloseHandle(childInput);
    return;
  }
  // Our ends stay with us.
  SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);
  // If the child inherited the write end of its own input, it would see no end of input once we
  // close ours.
  SetHandleInformation(fromChild_, HANDLE_FLAG_INHERIT, 0);

  std::string program = BesideProgram(programName);
  // The quotes keep a path with spaces in one piece.
  std::string commandLine = "\"" + program + "\"";
  std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back('\0');

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childInput;
  startup.hStdOutput = childOutput;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info = {};
  if (CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &startup, &info)) {
    process_ = info.hProcess;
    CloseHandle(info.hThread);
  }
  // The child has its own copies. With ours left open, PeekNamedPipe would not fail after the
  // child's exit, and Ask would wait out its full limit.
  CloseHandle(childInput);
  CloseHandle(childOutput);
}

ChildProcess::~ChildProcess() {
  Quit();
  if (toChild_ != nullptr)
    CloseHandle(toChild_);
  if (fromChild_ != nullptr)
    CloseHandle(fromChild_);
}

bool ChildProcess::Quit() {
  if (process_ == nullptr)
    return false;
  DWORD written = 0;
  // The result is not needed: if the child has already exited, the wait below returns at once.
  WriteFile(toChild_, "quit\n", 5, &written, nullptr);
  bool exited = WaitForSingleObject(process_, kExitWaitMs) == WAIT_OBJECT_0;
  if (!exited)
    TerminateProcess(process_, 1);
  CloseHandle(process_);
  process_ = nullptr;
  return exited;
}

std::string ChildProcess::Ask(const std::string& command) {
  if (process_ == nullptr)
    return "";
  std::string line = command + "\n";
  DWORD written = 0;
  if (!WriteFile(toChild_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
    return "";
  DWORD start = GetTickCount();
  for (;;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string answer = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return answer;
    }
    DWORD available = 0;
    // ReadFile would block on an empty pipe, past any time limit, so the loop looks first.
    if (!PeekNamedPipe(fromChild_, nullptr, 0, nullptr, &available, nullptr))
      return "";  // the child is gone
    if (available == 0) {
      if (GetTickCount() - start > kAnswerWaitMs)
        return "";
      Sleep(2);
      continue;
    }
    char chunk[512];
    DWORD got = 0;
    // Asks for no more than is waiting: 700 bytes come as 512, then 188.
    if (!ReadFile(fromChild_, chunk, available < sizeof chunk ? available : sizeof chunk, &got,
                  nullptr))
      return "";
    pending_.append(chunk, got);
  }
}

}  // namespace wine_test
