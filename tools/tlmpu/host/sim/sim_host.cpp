// The simulated Windows as the tool's host: the machine comes from a machine
// file or the built-in one, the library's pauses take real time unless
// --fast, and --trace listens to the machine's transfer observers.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "default_machine.h"
#include "tools/tlmpu/failure.h"
#include "tools/tlmpu/host.h"
#include "tools/tlmpu/installed_files.h"
#include "machine_builder.h"
#include "machine_file.h"
#include "tools/tlmpu/port_mutex_name.h"
#include "win32/machine.h"

namespace tlmpu_tool {
namespace {

simmachine::BuiltMachine& Machine() {
  static simmachine::BuiltMachine machine;
  return machine;
}

// The notice BeginWaitNotice arms: shown when the real time slept for the
// virtual clock reaches its due time.
struct PendingNotice {
  bool armed = false;
  std::string line;
  std::chrono::steady_clock::time_point due;
};

PendingNotice& Notice() {
  static PendingNotice notice;
  return notice;
}

// Sleeps as long as the virtual clock moved, showing a due notice on the way.
void SleepFor(uint64_t milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  PendingNotice& notice = Notice();
  if (notice.armed && notice.due < end) {
    std::this_thread::sleep_until(notice.due);
    std::fputs(notice.line.c_str(), stderr);
    std::fflush(stderr);
    notice.armed = false;
  }
  std::this_thread::sleep_until(end);
}

TraceEvent::Kind EventKind(winsim::DeviceTransfer::Kind kind) {
  switch (kind) {
    case winsim::DeviceTransfer::Kind::kWrite:
      return TraceEvent::Kind::kWrite;
    case winsim::DeviceTransfer::Kind::kRead:
      return TraceEvent::Kind::kRead;
    case winsim::DeviceTransfer::Kind::kControl:
      return TraceEvent::Kind::kControl;
    case winsim::DeviceTransfer::Kind::kCancelled:
      return TraceEvent::Kind::kCancelled;
  }
  return TraceEvent::Kind::kControl;
}

void ListenForTrace(TraceWriter* trace) {
  winsim::ObserveDeviceTransfers([trace](const winsim::DeviceTransfer& transfer) {
    TraceEvent event;
    event.kind = EventKind(transfer.kind);
    event.atMs = winsim::Now();
    event.port = Machine().PortOfDevice(transfer.device);
    event.code = transfer.code;
    event.request = transfer.request;
    event.error = transfer.error;
    event.sent = transfer.sent;
    event.received = transfer.received;
    event.cancelled = EventKind(transfer.cancelledKind);
    event.requested = transfer.requested;
    trace->Write(event);
  });
  winsim::ObservePauses([trace](DWORD milliseconds) {
    TraceEvent event;
    event.kind = TraceEvent::Kind::kPause;
    event.atMs = winsim::Now();
    event.pauseMs = milliseconds;
    trace->Write(event);
  });
}

// What names the machine's namespace of named objects: the machine file,
// however it is reached (its canonical path), so that every process on one
// file shares the port locks, as processes on one PC do, and processes on
// different files (or the built-in machine) never meet.
std::string MachineName(const std::string& machineFile) {
  if (machineFile.empty())
    return "built-in";
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(machineFile, error);
  if (error)
    path = std::filesystem::absolute(machineFile, error);
  return "file:" + path.string();
}

}  // namespace

void PrepareHost(const HostSetup& setup) {
  simmachine::MachineDescription description;
  try {
    description = setup.machineFile.empty() ? simmachine::DefaultMachine()
                                            : simmachine::ReadMachineFile(setup.machineFile);
  } catch (const simmachine::MachineFileError& error) {
    throw ToolFailure(kExitMachineFile, std::string("bad machine file ") + error.what(),
                      InstalledDocument("MACHINE_FILES.md") + " describes machine files; " +
                          InstalledMachinesDirectory() + " has some to start from");
  }
  winsim::UseMachineNamedObjectRoot(MachineName(setup.machineFile));
  Machine() = simmachine::BuildMachine(description);
  if (!setup.fast) {
    // Whatever moves the virtual clock (a pause, a wait for the printer)
    // takes as long in real time, so the session shows the true timing.
    winsim::ObserveClock([](uint64_t from, uint64_t to) { SleepFor(to - from); });
  }
  if (setup.trace != nullptr)
    ListenForTrace(setup.trace);
}

bool CommandLineIsUtf8() {
  return true;
}

uint32_t LastError() {
  return GetLastError();
}

int32_t LibraryDllGetVersion(PuDllVersionInfo* info) {
  return DllGetVersion(info);
}

void Pause(uint32_t milliseconds) {
  winsim::AdvanceClock(milliseconds);
}

uint64_t ClockMs() {
  return winsim::Now();
}

std::string ProgramFile() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.string();
}

bool NamedMutexExists(const std::string& name) {
  return winsim::NamedMutexExists(name);
}

std::optional<Bytes> ReadSharedPortTable() {
  return winsim::ReadNamedMapping(kPortTableName);
}

bool ErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

void WriteErrorFromSignal(const char* text) {
  size_t length = 0;
  while (text[length] != '\0')
    ++length;
  ssize_t written = write(STDERR_FILENO, text, length);
  (void)written;  // nothing to be done about a lost message in a handler
}

void BeginWaitNotice(const std::string& line) {
  Notice() = {true, line, std::chrono::steady_clock::now() + std::chrono::seconds(1)};
}

void EndWaitNotice() {
  Notice().armed = false;
}

#include "tools/tlmpu/host/win32_calls.h"

}  // namespace tlmpu_tool
