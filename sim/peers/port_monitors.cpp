// The port monitors' module entries and table slots, written against the
// monitor interface as a monitor's own developer would declare it: 13
// pointer-sized slots, of which this monitor fills the seven a port user
// calls and stubs the rest.
#include "peers/port_monitors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/monitor_function_table.h"
#include "win32/faults.h"
#include "win32/machine.h"
#include "win32/sim_internal.h"

namespace simpeers {

namespace {

constexpr auto kWrite = winsim::DeviceTransfer::Kind::kWrite;
constexpr auto kRead = winsim::DeviceTransfer::Kind::kRead;
constexpr auto kControl = winsim::DeviceTransfer::Kind::kControl;

// The loop in InitializeMonitorEx writes this many entries, so the caller's table must have room
// for all of them.
constexpr size_t kSlots = tlmpu::kMonitorSlots;
constexpr int kMonitors = 2;

// Ports are held through unique_ptr so that their addresses stay fixed while names are added: the
// open-handle map and the references given to callers point straight at them.
struct MonitorState {
  MonitorBuild build;
  std::map<std::string, std::unique_ptr<MonitorPort>> ports;
  std::vector<std::string> calls;
};

// The handle map does not own its ports. Its pointers refer into the `ports` maps above, so both
// must be dropped together, as the reset does.
struct PeerState {
  MonitorState monitors[kMonitors];
  std::map<HANDLE, MonitorPort*> open;  // port handles given out, across both monitors
  // One counter serves both monitors and is never stepped back by a close: the first handle is
  // 0x4D000001, the next 0x4D000002. No two open ports share a value, and a closed handle stays
  // unknown instead of coming to mean another port.
  uintptr_t nextHandle = 0x4D000001;
};

// The state is built on first use, so it does not depend on the order in which static objects of
// other source files are initialised. It takes no lock itself; the slot functions and public
// functions hold the machine lock when they come here.
PeerState& State() {
  static PeerState state;
  return state;
}
// Assigning a fresh state destroys the ports with their printers, forgets builds, logs and open
// handles, and starts the handle numbering again.
winsim::ResetHook resetMonitors([] { State() = PeerState(); });

MonitorState& Of(PortMonitor monitor) {
  return State().monitors[monitor == PortMonitor::kVidirav ? 0 : 1];
}

// Digits are lower case and unpadded: control code 17 is logged as "0x11" and 0x22200C as
// "0x22200c".
std::string Hex(uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// The monitor's calls, kept as the machine's call log is: only while it is
// on, and no more of them than it keeps.
void Log(PortMonitor monitor, std::string entry) {
  if (!winsim::CallLogEnabled())
    return;
  auto& calls = Of(monitor).calls;
  // At the limit the older half goes in one step, so the vector is not shifted again for each new
  // entry. With a limit of 1000, for example, 500 entries are dropped and the log continues at
  // 501.
  if (calls.size() >= winsim::kMaxCallLogEntries)
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(calls.size() / 2));
  calls.push_back(std::move(entry));
}

}  // namespace

// The state of a port, reached by the slot functions.
struct PortControls {
  // The slot functions are templates in an unnamed namespace, which the header cannot name as
  // friends, so this one befriended struct opens the private fields to them. Accessors returning a
  // reference let a slot change the port's own field. None of them locks: the caller must hold the
  // machine lock.
  static PortMonitor Monitor(const MonitorPort& p) { return p.monitor_; }
  static std::map<MonitorCall, DWORD>& Failures(MonitorPort& p) { return p.failures_; }
  static std::map<DWORD, DWORD>& ControlFailures(MonitorPort& p) { return p.controlFailures_; }
  static uint32_t& BusyWrites(MonitorPort& p) { return p.busyWrites_; }
  static uint32_t BusyCallMs(const MonitorPort& p) { return p.busyCallMs_; }
  static uint32_t BusyBytesTaken(const MonitorPort& p) { return p.busyBytesTaken_; }
  static uint64_t& BusyUntil(MonitorPort& p) { return p.busyUntil_; }
  static int& LoadCountAtClose(MonitorPort& p) { return p.loadCountAtClose_; }
  static uint32_t OverReport(const MonitorPort& p) { return p.overReport_; }
  static uint32_t TakeAtMost(const MonitorPort& p) { return p.takeAtMost_; }
  static HANDLE& OpenAs(MonitorPort& p) { return p.openAs_; }
};

namespace {

// The port behind a handle this monitor gave out, or null (the thread's last
// error is then ERROR_INVALID_HANDLE): a handle of the other monitor is not
// one of its own.
MonitorPort* PortOf(PortMonitor monitor, HANDLE handle, const char* call,
                    const std::string& details = {}) {
  // Handles are only looked up, never dereferenced, so a stale or invented value is harmless here
  // and simply finds nothing.
  auto it = State().open.find(handle);
  MonitorPort* port = it == State().open.end() ? nullptr : it->second;
  if (port != nullptr && PortControls::Monitor(*port) != monitor)
    port = nullptr;
  // Appended piece by piece: GCC 12 at -O3 warns wrongly (-Wrestrict) about
  // the temporaries of a chain of operator+.
  std::string entry = call;
  entry += ' ';
  // The call is logged whether or not the handle is good: "WritePort USBPRN01 4096" for a known
  // port, "WritePort ?0x4d000009 4096" for a handle that is not this monitor's.
  if (port != nullptr) {
    entry += port->Name();
  } else {
    entry += '?';
    entry += Hex(reinterpret_cast<uintptr_t>(handle));
  }
  if (!details.empty()) {
    entry += ' ';
    entry += details;
  }
  Log(monitor, std::move(entry));
  if (port == nullptr)
    SetLastError(ERROR_INVALID_HANDLE);
  return port;
}

// The monitor's calls on the machine's fault switch, in MonitorCall order
// (argument: the port name), so a sweep fails them as it fails system
// calls. A failing device call reports ERROR_GEN_FAILURE.
const winsim::FaultableEntry kMonitorEntries[] = {
    {"monitor OpenPort", ERROR_GEN_FAILURE},
    {"monitor StartDocPort", ERROR_GEN_FAILURE},
    {"monitor WritePort", ERROR_GEN_FAILURE},
    {"monitor ReadPort", ERROR_GEN_FAILURE},
    {"monitor EndDocPort", ERROR_GEN_FAILURE},
    {"monitor ClosePort", ERROR_GEN_FAILURE},
    {"monitor GetPrinterDataFromPort", ERROR_GEN_FAILURE},
};

// Whether the device is in a busy spell now, one set by a test or one the
// printer's rough world starts at this write.
bool InBusySpell(MonitorPort& port) {
  // This is a reference into the port, so the assignment further down starts a spell that later
  // writes see too.
  uint64_t& until = PortControls::BusyUntil(port);
  const uint64_t now = winsim::Now();
  if (now < until)
    return true;
  // With busyMs 200 and a spell begun at 1000, `until` is 1200: writes before 1200 are busy, those
  // from 1200 to 1399 go through without a draw, and from 1400 a new spell can start. An `until`
  // of 0 means there has been no spell yet, so no rest is due. DrawChance comes last in the
  // condition, so a draw is used up only when a spell could really begin.
  const simprinter::RoughWorld rough = port.Printer().Rough();
  // A device that has just been busy works for at least as long before it
  // can be busy again.
  if (rough.busyMs == 0 || (until != 0 && now < until + rough.busyMs) ||
      !port.Printer().DrawChance(rough.busyPercent))
    return false;
  until = now + rough.busyMs;
  return true;
}

// Whether `call` is set to fail on the port; sets the thread's last error.
bool Failing(MonitorPort& port, MonitorCall call) {
  // The enum value is the index into kMonitorEntries, so the two lists must keep the same order.
  // The machine's fault switch is asked first; if it and the port's own setting both apply, the
  // switch's error is the one the caller sees.
  if (auto error = kMonitorEntries[static_cast<size_t>(call)].Fault(port.Name())) {
    SetLastError(*error);
    return true;
  }
  // The entry is left in place, so a failure set with Fail applies to each later call until it is
  // cleared.
  auto& failures = PortControls::Failures(port);
  auto it = failures.find(call);
  if (it == failures.end())
    return false;
  SetLastError(it->second);
  return true;
}

// Gives the count told to the caller: 100 bytes moved with an OverReport of 5 becomes 105. The
// transfer observer is given the real count instead.
DWORD Reported(MonitorPort& port, size_t moved) {
  return static_cast<DWORD>(moved + PortControls::OverReport(port));
}

template <PortMonitor M>
BOOL WINAPI OpenPort(LPSTR portName, HANDLE* handle) {
  std::scoped_lock guard(winsim::MachineLock());
  std::string name = portName != nullptr ? portName : "(null)";
  Log(M, "OpenPort " + name);
  auto& ports = Of(M).ports;
  auto it = ports.find(name);
  // The null test on the name is needed besides the lookup, because a port could be attached under
  // the literal name "(null)". These cases come before Failing, which needs a port to ask.
  if (portName == nullptr || handle == nullptr || it == ports.end()) {
    SetLastError(ERROR_UNKNOWN_PORT);
    return FALSE;
  }
  MonitorPort& port = *it->second;
  // A failure that was set wins over the busy answer, even when the port is open already.
  if (Failing(port, MonitorCall::kOpenPort))
    return FALSE;
  if (PortControls::OpenAs(port) != nullptr) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  // An open port is recorded twice: in openAs_, which marks it as taken, and in the handle map,
  // through which the other slots find it. ClosePort has to undo both.
  HANDLE given = reinterpret_cast<HANDLE>(State().nextHandle++);
  PortControls::OpenAs(port) = given;
  State().open[given] = &port;
  *handle = given;
  return TRUE;
}

template <PortMonitor M>
BOOL WINAPI StartDocPort(HANDLE handle, LPSTR printerName, DWORD jobId, DWORD level,
                         LPBYTE docInfo) {
  std::scoped_lock guard(winsim::MachineLock());
  tlmpu::MonitorDocInfo zero{};
  // A docInfo that is not null must point to at least sizeof(MonitorDocInfo) readable bytes. The
  // log tells an all-zero structure ("doc=zero") from a filled one ("doc=set").
  bool docZero = docInfo != nullptr && std::memcmp(docInfo, &zero, sizeof zero) == 0;
  std::string details = std::string("printer=") + (printerName ? printerName : "null") +
                        " job=" + std::to_string(jobId) + " level=" + std::to_string(level) +
                        " doc=" +
                        (docInfo == nullptr ? "null"
                         : docZero          ? "zero"
                                            : "set");
  MonitorPort* port = PortOf(M, handle, "StartDocPort", details);
  // Nothing records that a document has begun, so the other slots work the same with or without
  // this call.
  if (port == nullptr || Failing(*port, MonitorCall::kStartDocPort))
    return FALSE;
  return TRUE;
}

template <PortMonitor M>
BOOL WINAPI WritePort(HANDLE handle, LPBYTE data, DWORD length, LPDWORD written) {
  std::scoped_lock guard(winsim::MachineLock());
  MonitorPort* port = PortOf(M, handle, "WritePort", std::to_string(length));
  if (port == nullptr || written == nullptr)
    return FALSE;
  *written = 0;
  // The checks run in a fixed order: a set failure, a timed busy spell, counted busy writes, then
  // the normal transfer. The first that applies decides the result.
  if (Failing(*port, MonitorCall::kWritePort)) {
    // The observer gets the full length offered here, along with the error Failing has just set,
    // though the printer receives nothing.
    ReportPeerTransfer(port->Name(), kWrite, "", data, length, nullptr, 0, GetLastError());
    return FALSE;
  }
  if (InBusySpell(*port)) {
    // Moving the clock is what lets a caller that retries at once get out of the spell. After
    // BusyFor(50) at time 1000, tries at 1000, 1010, 1020, 1030 and 1040 fail and the one at 1050
    // is past the spell. Writes refused here do not use up the count set by AnswerBusy.
    winsim::AdvanceClock(kBusyCallMs);
    ReportPeerTransfer(port->Name(), kWrite, "", data, 0, nullptr, 0, ERROR_IO_DEVICE);
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  uint32_t& busy = PortControls::BusyWrites(*port);
  // After AnswerBusy(3, 10, 100), three writes of 4096 bytes each pass 100 bytes to the printer,
  // report 100 and fail; the fourth goes on to the normal transfer. A caller that resends the
  // whole block after such a failure would print those bytes twice. OverReport does not add to
  // this count.
  if (busy != 0) {
    if (busy != kAlwaysBusy)
      --busy;
    // The minimum keeps the printer from reading past the caller's data: a 40-byte write with
    // bytesTaken 100 takes 40.
    size_t taken = std::min<size_t>(PortControls::BusyBytesTaken(*port), length);
    if (taken != 0)
      port->Printer().TakeWrite(data, taken);
    *written = static_cast<DWORD>(taken);
    winsim::AdvanceClock(PortControls::BusyCallMs(*port));
    ReportPeerTransfer(port->Name(), kWrite, "", data, taken, nullptr, 0, ERROR_IO_DEVICE);
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  // A limit of 1024 turns a write of 4096 into a successful one of 1024, and the caller has to
  // send the other 3072 itself.
  const uint32_t limit = PortControls::TakeAtMost(*port);
  const DWORD taken = limit != 0 && limit < length ? limit : length;
  if (taken != 0 && data != nullptr)
    port->Printer().TakeWrite(data, taken);
  ReportPeerTransfer(port->Name(), kWrite, "", data, data != nullptr ? taken : 0, nullptr, 0);
  *written = Reported(*port, taken);
  return TRUE;
}

template <PortMonitor M>
BOOL WINAPI ReadPort(HANDLE handle, LPBYTE buffer, DWORD length, LPDWORD read) {
  std::scoped_lock guard(winsim::MachineLock());
  MonitorPort* port = PortOf(M, handle, "ReadPort", std::to_string(length));
  if (port == nullptr || read == nullptr)
    return FALSE;
  *read = 0;
  if (Failing(*port, MonitorCall::kReadPort)) {
    ReportPeerTransfer(port->Name(), kRead, "", nullptr, 0, nullptr, 0, GetLastError());
    return FALSE;
  }
  // With no reply readable the call still succeeds, with 0 bytes moved. A null buffer skips
  // ReadNow, so a waiting reply stays queued.
  size_t got = buffer != nullptr ? port->Printer().ReadNow(buffer, length) : 0;
  ReportPeerTransfer(port->Name(), kRead, "", nullptr, 0, buffer, got);
  *read = Reported(*port, got);
  return TRUE;
}

template <PortMonitor M>
BOOL WINAPI EndDocPort(HANDLE handle) {
  std::scoped_lock guard(winsim::MachineLock());
  MonitorPort* port = PortOf(M, handle, "EndDocPort");
  // The null test must come first, since Failing uses the port. PortOf has already set the error
  // for a bad handle.
  return port != nullptr && !Failing(*port, MonitorCall::kEndDocPort);
}

template <PortMonitor M>
BOOL WINAPI ClosePort(HANDLE handle) {
  std::scoped_lock guard(winsim::MachineLock());
  MonitorPort* port = PortOf(M, handle, "ClosePort");
  if (port == nullptr)
    return FALSE;
  // The port is given up even when the monitor reports a failure.
  State().open.erase(handle);
  // From here the port can be opened again and will get a new handle; the old one is answered with
  // ERROR_INVALID_HANDLE.
  PortControls::OpenAs(*port) = nullptr;
  // The count is taken before the failure check, so a close that reports failure updates it too.
  PortControls::LoadCountAtClose(*port) = winsim::ModuleLoadCount(MonitorFileName(M));
  return !Failing(*port, MonitorCall::kClosePort);
}

template <PortMonitor M>
BOOL WINAPI GetPrinterDataFromPort(HANDLE handle, DWORD controlCode, LPWSTR valueName, LPWSTR input,
                                   DWORD inputBytes, LPWSTR output, DWORD outputBytes,
                                   LPDWORD returned) {
  std::scoped_lock guard(winsim::MachineLock());
  bool noInput = valueName == nullptr && input == nullptr && inputBytes == 0;
  // A null output with a length is logged as "out=null:4095"; a null output of length 0 is plain
  // "out=0".
  std::string out = output == nullptr && outputBytes != 0 ? "null:" : "";
  MonitorPort* port = PortOf(M, handle, "GetPrinterDataFromPort",
                             Hex(controlCode) + (noInput ? " in=none" : " in=given") +
                                 " out=" + out + std::to_string(outputBytes));
  if (port == nullptr || returned == nullptr)
    return FALSE;
  *returned = 0;
  const std::string request = "GetPrinterDataFromPort " + Hex(controlCode);
  if (Failing(*port, MonitorCall::kGetPrinterDataFromPort)) {
    ReportPeerTransfer(port->Name(), kControl, request, nullptr, 0, nullptr, 0, GetLastError());
    return FALSE;
  }
  auto& controlFailures = PortControls::ControlFailures(*port);
  // Looked up before the code is examined, so FailControl can also choose the error for a code the
  // monitor does not know.
  if (auto it = controlFailures.find(controlCode); it != controlFailures.end()) {
    ReportPeerTransfer(port->Name(), kControl, request, nullptr, 0, nullptr, 0, it->second);
    SetLastError(it->second);
    return FALSE;
  }
  // Stays empty for a reset, which then succeeds with 0 bytes copied.
  Bytes answer;
  if (controlCode == tlmpu::kMonitorControlDeviceId) {
    // The call blocks while a rough printer takes its time.
    winsim::AdvanceClock(port->Printer().DrawLatency(simprinter::AnswerKind::kDeviceId));
    std::string text = port->Printer().DeviceId();
    answer.assign(text.begin(), text.end());
  } else if (controlCode == tlmpu::kMonitorControlStatus) {
    answer = port->Printer().Status();
  } else if (controlCode == tlmpu::kMonitorControlReset) {
    port->Printer().TakeSoftReset();
  } else {
    // An unknown code returns before the report below, so the transfer observer does not hear of
    // it.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Lengths are in bytes although the parameters are wide-character pointers, and no terminator is
  // added. A 300-byte device ID with room for 100 is cut to 100 and still succeeds; a null output
  // copies nothing.
  size_t copied = std::min<size_t>(answer.size(), output != nullptr ? outputBytes : 0);
  if (copied != 0)
    std::memcpy(output, answer.data(), copied);
  ReportPeerTransfer(port->Name(), kControl, request, nullptr, 0,
                     reinterpret_cast<const uint8_t*>(output), copied);
  *returned = Reported(*port, copied);
  return TRUE;
}

// Slots a port user never calls.
template <PortMonitor M, size_t N>
BOOL WINAPI UnusedSlot() {
  std::scoped_lock guard(winsim::MachineLock());
  // The slot number is a template argument, so each unused slot has its own function and the log
  // shows which one was called.
  Log(M, "slot " + std::to_string(N));
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

// A slot's entry as the module hands it out: usable while it is loaded.
template <PortMonitor M, class F>
void* Handed(const char* name, F* entry) {
  return reinterpret_cast<void*>(winsim::ModuleEntry(MonitorFileName(M), name, entry));
}

template <PortMonitor M>
void* SlotEntry(size_t index) {
  // The slot number must be a compile-time constant for UnusedSlot, which is why the cases are
  // written out. Index 12 arrives at the default, as would any index not listed.
  switch (index) {
    case tlmpu::kMonitorOpenPort:
      return Handed<M>("OpenPort", &OpenPort<M>);
    case tlmpu::kMonitorStartDocPort:
      return Handed<M>("StartDocPort", &StartDocPort<M>);
    case tlmpu::kMonitorWritePort:
      return Handed<M>("WritePort", &WritePort<M>);
    case tlmpu::kMonitorReadPort:
      return Handed<M>("ReadPort", &ReadPort<M>);
    case tlmpu::kMonitorEndDocPort:
      return Handed<M>("EndDocPort", &EndDocPort<M>);
    case tlmpu::kMonitorClosePort:
      return Handed<M>("ClosePort", &ClosePort<M>);
    case tlmpu::kMonitorGetPrinterDataFromPort:
      return Handed<M>("GetPrinterDataFromPort", &GetPrinterDataFromPort<M>);
    case 0:
      return Handed<M>("slot 0", &UnusedSlot<M, 0>);
    case 2:
      return Handed<M>("slot 2", &UnusedSlot<M, 2>);
    case 8:
      return Handed<M>("slot 8", &UnusedSlot<M, 8>);
    case 9:
      return Handed<M>("slot 9", &UnusedSlot<M, 9>);
    case 10:
      return Handed<M>("slot 10", &UnusedSlot<M, 10>);
    default:
      return Handed<M>("slot 12", &UnusedSlot<M, 12>);
  }
}

template <PortMonitor M>
BOOL WINAPI InitializeMonitorEx(LPSTR registryRoot, tlmpu::MonitorFunctionTable* table) {
  std::scoped_lock guard(winsim::MachineLock());
  Log(M, std::string("InitializeMonitorEx root=") + (registryRoot ? registryRoot : "null"));
  if (table == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The build is read at each call: rebuilding the monitor changes the next table filled, not one
  // a caller already holds.
  const MonitorBuild& build = Of(M).build;
  // Every slot is assigned, so nothing the caller had in the table survives. With missingSlots
  // {5}, slot 5 becomes null and the other twelve get entries.
  for (size_t i = 0; i < kSlots; ++i) {
    bool missing = std::find(build.missingSlots.begin(), build.missingSlots.end(), i) !=
                   build.missingSlots.end();
    table->slot[i] = missing ? nullptr : SlotEntry<M>(i);
  }
  if (!build.initializeSucceeds) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  return TRUE;
}

template <PortMonitor M>
void Install() {
  // Without the export the module is still registered, just with an empty export list.
  std::vector<winsim::ModuleExport> exports;
  if (Of(M).build.exportsInitialize)
    exports.push_back(winsim::Export("InitializeMonitorEx", &InitializeMonitorEx<M>));
  winsim::RegisterModule(MonitorFileName(M), std::move(exports));
}

}  // namespace

// Registration, the slot entries and the load count all go by this name, so they must get it from
// here to mean the same module.
std::string MonitorFileName(PortMonitor monitor) {
  return monitor == PortMonitor::kVidirav ? "vidirav.dll" : "ViRuzEza.dll";
}

void InstallPortMonitor(PortMonitor monitor, const MonitorBuild& build) {
  std::scoped_lock guard(winsim::MachineLock());
  // The build has to be stored first, because Install reads it to decide on the export.
  Of(monitor).build = build;
  // A slot function receives nothing that says which monitor it belongs to, so each monitor has
  // its own set of instantiated functions, and the run-time value is turned into a template
  // argument here.
  if (monitor == PortMonitor::kVidirav)
    Install<PortMonitor::kVidirav>();
  else
    Install<PortMonitor::kViRuzEza>();
}

// The printer is created with the port and stays through every open and close, so its state
// carries over from one opening to the next.
MonitorPort::MonitorPort(PortMonitor monitor, std::string name)
    : monitor_(monitor), name_(std::move(name)), printer_(std::make_unique<PortPrinter>()) {}

bool MonitorPort::IsOpen() const {
  std::scoped_lock guard(winsim::MachineLock());
  return openAs_ != nullptr;
}

int MonitorPort::LoadCountAtLastClose() const {
  std::scoped_lock guard(winsim::MachineLock());
  return loadCountAtClose_;
}

void MonitorPort::Fail(MonitorCall call, DWORD error) {
  std::scoped_lock guard(winsim::MachineLock());
  // Clearing must erase the entry: Failing treats the mere presence of one as a failure, so a
  // stored 0 would still make the call fail.
  if (error == ERROR_SUCCESS)
    failures_.erase(call);
  else
    failures_[call] = error;
}

void MonitorPort::FailControl(DWORD controlCode, DWORD error) {
  std::scoped_lock guard(winsim::MachineLock());
  // Erased for the same reason: the query slot fails for any code that has an entry.
  if (error == ERROR_SUCCESS)
    controlFailures_.erase(controlCode);
  else
    controlFailures_[controlCode] = error;
}

void MonitorPort::AnswerBusy(uint32_t writes, uint32_t callMs, uint32_t bytesTaken) {
  std::scoped_lock guard(winsim::MachineLock());
  // Replaces whatever was left of an earlier setting; a count of 0 ends the busy answers.
  busyWrites_ = writes;
  busyCallMs_ = callMs;
  busyBytesTaken_ = bytesTaken;
}

void MonitorPort::BusyFor(uint32_t ms) {
  std::scoped_lock guard(winsim::MachineLock());
  // Stored as a point in virtual time, replacing a running spell even if that one would have
  // lasted longer. BusyFor(0) ends it at once.
  busyUntil_ = winsim::Now() + ms;
}

void MonitorPort::OverReport(uint32_t extra) {
  std::scoped_lock guard(winsim::MachineLock());
  overReport_ = extra;
}

void MonitorPort::TakeAtMost(uint32_t bytes) {
  std::scoped_lock guard(winsim::MachineLock());
  takeAtMost_ = bytes;
}

MonitorPort& AttachMonitorPrinter(PortMonitor monitor, const std::string& portName) {
  std::scoped_lock guard(winsim::MachineLock());
  // Indexing adds an empty pointer for a new name, filled just below. A known name keeps its
  // printer, its settings and its open handle. Names are kept per monitor, so the same name on
  // both gives two separate ports.
  auto& slot = Of(monitor).ports[portName];
  if (!slot)
    slot = std::make_unique<MonitorPort>(monitor, portName);
  return *slot;
}

std::vector<std::string> MonitorCalls(PortMonitor monitor) {
  std::scoped_lock guard(winsim::MachineLock());
  // Returns a copy made under the lock, so later calls into the monitor do not change what the
  // caller holds.
  return Of(monitor).calls;
}

void ClearMonitorCalls() {
  std::scoped_lock guard(winsim::MachineLock());
  // Empties the logs of both monitors; ports, handles and builds stay.
  for (auto& monitor : State().monitors)
    monitor.calls.clear();
}

size_t OpenMonitorPorts(PortMonitor monitor) {
  std::scoped_lock guard(winsim::MachineLock());
  size_t open = 0;
  // Counted from the monitor's own ports, because the handle map mixes the open ports of both
  // monitors.
  for (auto& [name, port] : Of(monitor).ports)
    open += PortControls::OpenAs(*port) != nullptr ? 1 : 0;
  return open;
}

}  // namespace simpeers
