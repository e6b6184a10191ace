// tlmpu_wine_child.exe, the second process of the cross-process cases: reads
// the commands of ChildProcess from its standard input and answers each with
// one line on its standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "runner/child_process.h"
#include "runner/stdio_lines.h"
#include "runner/wine_objects.h"
#include "tlmpu/tlmpu.h"

namespace wine_test {
namespace {

// Pads to eight digits: 5 gives 0x00000005.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
  return text;
}

}  // namespace
}  // namespace wine_test

int main() {
  using namespace wine_test;
  PortHandle* port = nullptr;
  std::vector<HANDLE> mutexes;
  std::vector<HANDLE> tables;
  std::string line;
  while (ReadLine(line)) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "quit") {
      break;
    } else if (verb == "open") {
      std::string name;
      unsigned long flags = 0;
      // The stream reads flags as decimal: 16 gives 16, but 0x10 would stop at the x and give 0.
      words >> name >> flags;
      // One handle is kept, so a port still open is closed before its handle is overwritten. If
      // the new open fails, port is null and a later close answers none.
      if (port != nullptr)
        puClose(port);
      port = puOpenPort(name.c_str(), static_cast<uint32_t>(flags));
      Answer(port != nullptr ? "ok" : "failed " + Hex(GetLastError()));
    } else if (verb == "close") {
      // The handle is forgotten whatever puClose returns, so it is not closed a second time.
      Answer(port != nullptr && puClose(port) == 1 ? "ok" : "none");
      port = nullptr;
    } else if (verb == "create-mutex" || verb == "own-mutex") {
      std::string name;
      words >> name;
      HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
      // Read at once, before the wait can change it. CreateMutexA succeeds on an existing name
      // too, and ERROR_ALREADY_EXISTS is the one sign of that.
      DWORD error = GetLastError();
      // Owned by waiting: an existing mutex ignores the initial-owner flag.
      if (mutex != nullptr && verb == "own-mutex" &&
          WaitForSingleObject(mutex, 5000) != WAIT_OBJECT_0)
        error = ERROR_TIMEOUT;
      if (mutex == nullptr) {
        Answer("failed " + std::to_string(error));
      } else {
        mutexes.push_back(mutex);
        // A timeout has replaced ERROR_ALREADY_EXISTS by now, so a mutex held elsewhere for the
        // whole five seconds answers not-owned. Its handle is kept all the same.
        Answer(error == ERROR_ALREADY_EXISTS ? "exists"
               : error == ERROR_TIMEOUT      ? "not-owned"
                                             : "new");
      }
    } else if (verb == "close-mutexes") {
      // Closing a handle does not release ownership: a mutex that another process also has open
      // stays owned by this thread until the thread ends.
      for (HANDLE mutex : mutexes)
        CloseHandle(mutex);
      mutexes.clear();
      Answer("ok");
    } else if (verb == "create-table") {
      // INVALID_HANDLE_VALUE backs the table with the paging file. It exists only while some
      // process has a handle or view of it, hence the kept handle.
      HANDLE table = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        kPortTableBytes, kPortTableObjectName);
      DWORD error = GetLastError();
      if (table == nullptr) {
        Answer("failed " + std::to_string(error));
      } else {
        tables.push_back(table);
        Answer(error == ERROR_ALREADY_EXISTS ? "exists" : "new");
      }
    } else if (verb == "open-table") {
      // Never creates the table, so it can tell whether another holder keeps it alive.
      HANDLE table = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kPortTableObjectName);
      if (table == nullptr) {
        Answer("missing " + std::to_string(GetLastError()));
      } else {
        tables.push_back(table);
        Answer("ok");
      }
    } else if (verb == "close-tables") {
      for (HANDLE table : tables)
        CloseHandle(table);
      tables.clear();
      Answer("ok");
    } else if (verb == "table") {
      PortTableWords table;
      DWORD error = ReadPortTable(table);
      Answer(error == 0 ? FormatPortTable(table) : "missing " + std::to_string(error));
    } else if (verb == "set-bit") {
      unsigned word = 0;
      unsigned bit = 0;
      // Numbers left out of the command stay 0, which selects bit 0 of word 0.
      words >> word >> bit;
      DWORD error = SetPortTableBit(word, bit);
      Answer(error == 0 ? "ok" : "missing " + std::to_string(error));
    } else {
      Answer("unknown command " + verb);
    }
  }
  // Whatever is still held is left to the system, as when a process dies.
  (void)port;
  // A mutex still owned here becomes abandoned, and the next waiter on it gets WAIT_ABANDONED.
  ExitProcess(0);
}
