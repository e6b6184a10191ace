// A second Wine process, tlmpu_wine_child.exe beside the test program: it
// holds ports, named mutexes and the shared port table on request, so that
// the cross-process behaviour is seen between two real processes.
//
// Commands, one line each, answered with one line:
//   open PORT FLAGS     puOpenPort; "ok" or "failed 0xCODE" (one handle kept)
//   close               puClose of the kept handle; "ok" or "none"
//   create-mutex NAME   CreateMutexA, handle kept; "new", "exists" or "failed N"
//   own-mutex NAME      CreateMutexA owned by the child, handle kept; as create-mutex
//   close-mutexes       closes the kept mutexes; "ok"
//   create-table        CreateFileMappingA of the port table, handle kept; "new" or "exists"
//   open-table          OpenFileMappingA of the port table, handle kept; "ok" or "missing N"
//   close-tables        closes the kept table handles; "ok"
//   table               the table's 39 words in hex, or "missing N" when it does not exist
//   set-bit WORD BIT    sets a bit through a fresh view; "ok" or "missing N"
//   quit                ends the child at once, leaving what it holds to the system
#pragma once

#include <windows.h>

#include <string>

namespace wine_test {

class ChildProcess {
 public:
  // Starts tlmpu_wine_child.exe, or another program beside the test
  // program that answers commands the same way.
  explicit ChildProcess(const char* program = "tlmpu_wine_child.exe");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return process_ != nullptr; }
  // Sends one command and returns the answer line; "" when the child does
  // not answer within a few seconds.
  std::string Ask(const std::string& command);
  // Ends the child now, whatever it holds; true when it exited by itself.
  bool Quit();

 private:
  HANDLE process_ = nullptr;
  HANDLE toChild_ = nullptr;
  HANDLE fromChild_ = nullptr;
  std::string pending_;
};

}  // namespace wine_test
