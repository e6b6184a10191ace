// What the tool runs on. On Linux that is the simulated Windows machine, built
// from a machine file or the built-in one (host/sim/); on Windows the real
// machine (host/windows/). Everything else in the tool is the same on both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/tlmpu/bytes_text.h"
#include "tlmpu/tlmpu.h"
#include "tools/tlmpu/trace_log.h"

namespace tlmpu_tool {

struct HostSetup {
  std::string machineFile;       // --machine; empty: the built-in machine
  TraceWriter* trace = nullptr;  // --trace; null: no trace
  bool fast = false;             // --fast: pauses on the virtual clock only
};

// Prepares the machine the library will run on. Throws ToolFailure (a bad
// machine file, an option this host does not offer).
void PrepareHost(const HostSetup& setup);

// Whether the command line is UTF-8 (else the system's ANSI code page).
bool CommandLineIsUtf8();

// The thread's last error, as the library left it.
uint32_t LastError();
// Clears it, before an export that reports some failures only there.
void ClearLastError();

// The library's DllGetVersion. On Windows it is asked for by name from the
// loaded tlmpu.dll: the export is private (no import library entry), and a
// plain call would bind to the system's DllGetVersion of the same name.
int32_t LibraryDllGetVersion(PuDllVersionInfo* info);

// Waits `milliseconds` the way the library's own pauses do: real time, or
// on the virtual clock alone with --fast.
void Pause(uint32_t milliseconds);

// Milliseconds on the clock the library sees (the virtual one when simulated).
uint64_t ClockMs();

// The port lock seen from outside, taking no port: whether a named mutex
// exists, and the session's shared port table (nullopt when no process holds
// it).
bool NamedMutexExists(const std::string& name);
std::optional<Bytes> ReadSharedPortTable();

// The running program's file, absolute; empty when the system cannot say.
std::string ProgramFile();

// The port names the spooler lists (EnumPorts), network ports among them.
std::vector<std::string> SpoolerPortNames();

// The port of the spooler's printer of this name; nullopt when the spooler
// does not know it.
std::optional<std::string> PrinterPortName(const std::string& printer);

// `text` converted from the system's ANSI code page to UTF-16, as the
// library converts a port name; nullopt when the system refuses.
std::optional<std::vector<uint16_t>> AnsiToUtf16(const std::string& text);

// Whether stderr is a terminal (a person watching, not a script).
bool ErrorIsTerminal();

// Writes `text` on stderr at once; safe in a signal handler.
void WriteErrorFromSignal(const char* text);

// Writes `line` on stderr once the library has been waiting a second of real
// time from now, unless EndWaitNotice comes first (wait_notice.h uses them).
void BeginWaitNotice(const std::string& line);
void EndWaitNotice();

// Holds the session's share guard ("TLMSHARE_MUTEX") for its lifetime, as
// the library does while it takes or gives back a port, so that a probe sees
// no port half taken. Without the guard (it cannot be created) the probe
// goes on as it is.
class ShareGuardHold {
 public:
  ShareGuardHold();
  ~ShareGuardHold();
  ShareGuardHold(const ShareGuardHold&) = delete;
  ShareGuardHold& operator=(const ShareGuardHold&) = delete;

 private:
  void* guard_ = nullptr;
};

}  // namespace tlmpu_tool
