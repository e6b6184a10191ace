// The network port library's entries and interface table, written against
// the library's published interface (transport/network_interface.h): a table
// of pointer-sized words returned by "InitializeVKNPAP", each entry of
// exactly the type its caller declares.
#include "peers/network_port_library.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "transport/network_interface.h"
#include "win32/faults.h"
#include "win32/machine.h"
#include "win32/sim_internal.h"

namespace simpeers {
namespace {

constexpr auto kWrite = winsim::DeviceTransfer::Kind::kWrite;
constexpr auto kRead = winsim::DeviceTransfer::Kind::kRead;
constexpr auto kControl = winsim::DeviceTransfer::Kind::kControl;

// The default size word is this same product, so a field added to the table without raising
// kNetworkTableWords stops the build here.
constexpr ULONG_PTR kReservedWord = 0x0103;  // the library's own version word
static_assert(sizeof(tlmpu::NetworkPortInterface) == kNetworkTableWords * sizeof(ULONG_PTR));

// One instance holds everything the entries share. The entries and the public functions below take
// the machine lock before touching it. The helpers between them take no lock and rely on their
// caller holding it.
struct LibraryState {
  NetworkLibraryBuild build;
  tlmpu::NetworkPortInterface table = {};
  // Owns the ports. `open` borrows raw pointers from here, so a port has to outlive its entry
  // there.
  std::map<std::string, std::unique_ptr<NetworkPort>> ports;
  std::map<HANDLE, NetworkPort*> open;
  // Counts up with each successful open and is not wound back by a close, so a handle kept after
  // its close is not found in `open` instead of reaching a port opened later.
  uintptr_t nextHandle = 0x4E000001;
  std::vector<std::string> calls;
  HMODULE initializeArgument = nullptr;
  // Goes up when a table is returned and down on each uninitialise, with no floor. One initialise
  // followed by two uninitialises leaves -1.
  int initializations = 0;
};

// A function-local static is built on first use, so callers do not depend on the order in which
// namespace-scope objects are initialised.
LibraryState& State() {
  static LibraryState state;
  return state;
}
// Replacing the whole state destroys the ports, so references from AttachNetworkPrinter dangle
// afterwards. It also zeroes the interface table, which stays empty until InstallNetworkLibrary
// fills it again.
winsim::ResetHook resetNetworkLibrary([] { State() = LibraryState(); });

// The library's calls, kept as the machine's call log is: only while it is
// on, and no more of them than it keeps.
void Log(std::string entry) {
  if (!winsim::CallLogEnabled())
    return;
  auto& calls = State().calls;
  // A full log drops its older half in one go: at a cap of 1000, the first 500 go and the newest
  // 500 stay in order.
  if (calls.size() >= winsim::kMaxCallLogEntries)
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(calls.size() / 2));
  calls.push_back(std::move(entry));
}

}  // namespace

// Lets the entries reach a port's settings without the locking setters of NetworkPort. Some
// accessors return references, through which Deliver and the open and close entries change the
// port in place.
struct NetworkPortControls {
  static std::map<NetworkCall, DWORD>& Failures(NetworkPort& p) { return p.failures_; }
  static bool OpenWithoutPort(const NetworkPort& p) { return p.openWithoutPort_; }
  static bool OpenLeavingHandleUntouched(const NetworkPort& p) {
    return p.openLeavingHandleUntouched_;
  }
  static const std::string& DeviceIdTail(const NetworkPort& p) { return p.deviceIdTail_; }
  static uint32_t OverReport(const NetworkPort& p) { return p.overReport_; }
  static uint32_t TakeAtMost(const NetworkPort& p) { return p.takeAtMost_; }
  static Bytes& PartialWrite(NetworkPort& p) { return p.partialWrite_; }
  static size_t& PartialOwed(NetworkPort& p) { return p.partialOwed_; }
  // Compared with the next write's address and not dereferenced, so it does not matter if the
  // caller has since released the buffer.
  static const uint8_t*& PartialNext(NetworkPort& p) { return p.partialNext_; }
  // Non-null means the port is open. It has to agree with the `open` map, so OpenPort sets both
  // and ClosePort clears both.
  static HANDLE& OpenAs(NetworkPort& p) { return p.openAs_; }
};

namespace {

// Logs before the caller checks anything else, so refused calls appear too. A 12-byte write on
// port P logs "writePort P 12"; on an unknown handle it logs "writePort ? 12" and null is
// returned.
NetworkPort* PortOf(HANDLE handle, const char* call, const std::string& details = {}) {
  auto it = State().open.find(handle);
  NetworkPort* port = it == State().open.end() ? nullptr : it->second;
  Log(std::string(call) + " " + (port != nullptr ? port->Name() : "?") +
      (details.empty() ? "" : " " + details));
  return port;
}

// The library's entries on the machine's fault switch, in NetworkCall order
// (argument: the port name), so a sweep fails them as it fails system
// calls. A failing entry returns kNetworkPrinterFault.
const winsim::FaultableEntry kNetworkEntries[] = {
    {"network openPort", kNetworkPrinterFault},    {"network closePort", kNetworkPrinterFault},
    {"network writePort", kNetworkPrinterFault},   {"network readPort", kNetworkPrinterFault},
    {"network getDeviceId", kNetworkPrinterFault}, {"network resetPort", kNetworkPrinterFault},
};

// The result `call` is set to fail with on the port, or 0.
DWORD Failure(NetworkPort& port, NetworkCall call) {
  // The machine-wide fault switch comes first and hides a result set on the port itself. The cast
  // relies on the table keeping NetworkCall order.
  if (auto error = kNetworkEntries[static_cast<size_t>(call)].Fault(port.Name()))
    return *error;
  auto& failures = NetworkPortControls::Failures(port);
  // Looks up with find, since operator[] would add an entry for every call asked about.
  auto it = failures.find(call);
  return it == failures.end() ? 0 : it->second;
}

// The count told to the caller, which can exceed what moved and even the buffer length: 10 bytes
// moved with an over-report of 3 gives 13.
DWORD Reported(NetworkPort& port, size_t moved) {
  return static_cast<DWORD>(moved + NetworkPortControls::OverReport(port));
}

// How much of a write of `length` bytes the library takes.
DWORD Taken(NetworkPort& port, DWORD length) {
  DWORD taken = length;
  const uint32_t limit = NetworkPortControls::TakeAtMost(port);
  // A limit of 0 means no limit, so it must not be treated as the smallest one.
  if (limit != 0 && limit < taken)
    taken = limit;
  const uint32_t percent = port.Printer().Rough().partialWritePercent;
  // Writes of 0 or 1 byte are left whole, which also keeps the unsigned `taken - 2` from wrapping.
  // The leading 1 makes a shortened write take something: with 10 bytes, a draw of 0 takes 1 and a
  // draw of 8 takes 9.
  if (taken > 1 && port.Printer().DrawChance(percent))
    taken = 1 + port.Printer().DrawUpTo(taken - 2);
  return taken;
}

// Hands the printer what the writes took. A write taken only in part is
// held; the writes that bring exactly the rest (the bytes after the part
// taken, from the same buffer) join it, and the whole
// reaches the printer once the rest is in. Anything else done to the port
// first (another write, a read, a device ID, a reset, a close) hands over
// what is held as it is.
void HandOverHeldWrite(NetworkPort& port);

// Example: a 10-byte write at p with 6 taken leaves 6 held, 4 owed and next at p+6. A 4-byte write
// at p+6, taken whole, completes it, and the printer gets one write of 10 bytes. Had that second
// write been taken for 1 byte, 3 would be owed from p+7.
void Deliver(NetworkPort& port, const BYTE* data, DWORD taken, DWORD length) {
  Bytes& held = NetworkPortControls::PartialWrite(port);
  size_t& owed = NetworkPortControls::PartialOwed(port);
  const uint8_t*& next = NetworkPortControls::PartialNext(port);
  // A write that is not the rest of the one held (the bytes after it in the
  // caller's buffer) begins something new.
  if (!held.empty() && (length != owed || data != next))
    HandOverHeldWrite(port);
  // A write taken whole with nothing held skips the buffer. A zero-length write ends here without
  // reaching the printer, though it has already pushed out any held part above.
  if (held.empty() && taken == length) {
    if (taken != 0)
      port.Printer().TakeWrite(data, taken);
    return;
  }
  const bool starting = held.empty();
  held.insert(held.end(), data, data + taken);
  // A first part owes what was left of its own length; a later part reduces the earlier debt. The
  // comparison stops the unsigned subtraction at zero.
  owed = starting ? length - taken : (owed > taken ? owed - taken : 0);
  next = data + taken;
  if (owed == 0) {
    port.Printer().TakeWrite(held.data(), held.size());
    held.clear();
  }
}

// Does nothing to the printer when nothing is held, so callers need not check first. The next
// pointer may stay stale, because Deliver consults it only while bytes are held.
void HandOverHeldWrite(NetworkPort& port) {
  Bytes& held = NetworkPortControls::PartialWrite(port);
  if (!held.empty())
    port.Printer().TakeWrite(held.data(), held.size());
  held.clear();
  NetworkPortControls::PartialOwed(port) = 0;
}

// The order of checks decides which result wins: bad arguments, unknown port, a set failure, then
// busy. A failure set on a port therefore hides that it is already open. None of these paths
// writes to the caller's handle.
DWORD WINAPI OpenPort(HANDLE* handle, LPCSTR portName, DWORD options) {
  std::scoped_lock guard(winsim::MachineLock());
  std::string name = portName != nullptr ? portName : "(null)";
  Log("openPort " + name + " options=" + std::to_string(options));
  if (handle == nullptr || portName == nullptr)
    return kNetworkBadParameter;
  auto it = State().ports.find(name);
  if (it == State().ports.end())
    return kNetworkNoSuchPort;
  NetworkPort& port = *it->second;
  if (DWORD failure = Failure(port, NetworkCall::kOpenPort))
    return failure;
  if (NetworkPortControls::OpenAs(port) != nullptr)
    return kNetworkPortBusy;
  // Reports success while the caller's variable keeps its old value. The port is not marked open,
  // so a later open is not refused as busy. This setting wins if OpenWithoutPort is also on.
  if (NetworkPortControls::OpenLeavingHandleUntouched(port))
    return 0;
  // Success with a null handle. Here too no handle is issued and the port stays closed.
  if (NetworkPortControls::OpenWithoutPort(port)) {
    *handle = nullptr;
    return 0;
  }
  HANDLE given = reinterpret_cast<HANDLE>(State().nextHandle++);
  NetworkPortControls::OpenAs(port) = given;
  State().open[given] = &port;
  *handle = given;
  return 0;
}

// Takes the handle by address so it can null the caller's copy. Closing again through the same
// variable then yields kNetworkBadHandle, as null is not in the map.
DWORD WINAPI ClosePort(HANDLE* handle) {
  std::scoped_lock guard(winsim::MachineLock());
  if (handle == nullptr) {
    Log("closePort (null)");
    return kNetworkBadParameter;
  }
  NetworkPort* port = PortOf(*handle, "closePort");
  if (port == nullptr)
    return kNetworkBadHandle;
  // Must come before the port is given up, or the held bytes would stay in it and mix with the
  // writes of the next open.
  HandOverHeldWrite(*port);
  // The port is given up even when the close reports a failure.
  State().open.erase(*handle);
  NetworkPortControls::OpenAs(*port) = nullptr;
  *handle = nullptr;
  return Failure(*port, NetworkCall::kClosePort);
}

// The count is zeroed before a failure can return, so a failed write does not leave an old count
// behind. Bad arguments return earlier and leave it as it was.
DWORD WINAPI WritePort(HANDLE handle, const BYTE* data, DWORD length, LPDWORD written) {
  std::scoped_lock guard(winsim::MachineLock());
  NetworkPort* port = PortOf(handle, "writePort", std::to_string(length));
  if (port == nullptr)
    return kNetworkBadHandle;
  if (data == nullptr || written == nullptr)
    return kNetworkBadParameter;
  *written = 0;
  // A failed write delivers nothing and leaves an earlier held part alone, so a retry of the
  // remaining bytes can still join it. The report carries the full length attempted, whereas a
  // successful one carries the bytes taken.
  if (DWORD failure = Failure(*port, NetworkCall::kWritePort)) {
    ReportPeerTransfer(port->Name(), kWrite, "", data, length, nullptr, 0, failure);
    return failure;
  }
  const DWORD taken = Taken(*port, length);
  Deliver(*port, data, taken, length);
  // Reports the true count; the over-report goes only into the caller's `written`.
  ReportPeerTransfer(port->Name(), kWrite, "", data, taken, nullptr, 0);
  *written = Reported(*port, taken);
  return 0;
}

DWORD WINAPI ReadPort(HANDLE handle, BYTE* buffer, DWORD length, LPDWORD read) {
  std::scoped_lock guard(winsim::MachineLock());
  NetworkPort* port = PortOf(handle, "readPort", std::to_string(length));
  if (port == nullptr)
    return kNetworkBadHandle;
  // Done before the argument and failure checks, so even a read that fails ends a held write.
  HandOverHeldWrite(*port);
  if (buffer == nullptr || read == nullptr)
    return kNetworkBadParameter;
  *read = 0;
  if (DWORD failure = Failure(*port, NetworkCall::kReadPort)) {
    ReportPeerTransfer(port->Name(), kRead, "", nullptr, 0, nullptr, 0, failure);
    return failure;
  }
  size_t got = port->Printer().ReadNow(buffer, length);
  ReportPeerTransfer(port->Name(), kRead, "", nullptr, 0, buffer, got);
  *read = Reported(*port, got);
  return 0;
}

// Fills the buffer with as much of the ID as fits and adds no terminator, so the caller has to
// rely on the returned count. A set failure returns before the clock moves.
DWORD WINAPI GetDeviceId(HANDLE handle, BYTE* buffer, DWORD length, LPDWORD returned) {
  std::scoped_lock guard(winsim::MachineLock());
  NetworkPort* port = PortOf(handle, "getDeviceId", std::to_string(length));
  if (port == nullptr)
    return kNetworkBadHandle;
  HandOverHeldWrite(*port);
  if (buffer == nullptr || returned == nullptr)
    return kNetworkBadParameter;
  *returned = 0;
  if (DWORD failure = Failure(*port, NetworkCall::kGetDeviceId)) {
    ReportPeerTransfer(port->Name(), kControl, "getDeviceId", nullptr, 0, nullptr, 0, failure);
    return failure;
  }
  // The call blocks while a rough printer takes its time.
  winsim::AdvanceClock(port->Printer().DrawLatency(simprinter::AnswerKind::kDeviceId));
  std::string text = port->Printer().DeviceId();
  size_t copied = std::min<size_t>(text.size(), length);
  if (copied != 0)
    std::memcpy(buffer, text.data(), copied);
  const std::string& tail = NetworkPortControls::DeviceIdTail(*port);
  // The tail lands after the ID but is left out of the count. With a 50-byte ID, a 64-byte buffer
  // and a 20-byte tail, 14 tail bytes are written and 50 is reported, plus any over-report.
  // `copied` is at most `length`, so the subtraction cannot wrap.
  const size_t tailBytes = std::min<size_t>(tail.size(), length - copied);
  if (tailBytes != 0)
    std::memcpy(buffer + copied, tail.data(), tailBytes);
  ReportPeerTransfer(port->Name(), kControl, "getDeviceId", nullptr, 0, buffer, copied);
  *returned = Reported(*port, copied);
  return 0;
}

DWORD WINAPI ResetPort(HANDLE handle) {
  std::scoped_lock guard(winsim::MachineLock());
  NetworkPort* port = PortOf(handle, "resetPort");
  if (port == nullptr)
    return kNetworkBadHandle;
  HandOverHeldWrite(*port);
  DWORD failure = Failure(*port, NetworkCall::kResetPort);
  // One report serves both outcomes, with a failure of 0 meaning success. The printer is reset
  // only after that, and by then a held write has already reached it.
  ReportPeerTransfer(port->Name(), kControl, "resetPort", nullptr, 0, nullptr, 0, failure);
  if (failure != 0)
    return failure;
  port->Printer().TakeSoftReset();
  return 0;
}

// Each successful call returns the same table, which belongs to the library state and is not the
// caller's to free. The argument is recorded even when no table is returned.
tlmpu::NetworkPortInterface* WINAPI InitializeVknpap(HMODULE executable) {
  std::scoped_lock guard(winsim::MachineLock());
  Log("InitializeVKNPAP");
  State().initializeArgument = executable;
  if (!State().build.returnsTable)
    return nullptr;  // failed: nothing to uninitialise
  ++State().initializations;
  return &State().table;
}

DWORD WINAPI UninitializeVknpap() {
  std::scoped_lock guard(winsim::MachineLock());
  // The load count in the log shows whether the module was still loaded when this was called.
  Log("UninitializeVKNPAP loaded=" + std::to_string(winsim::ModuleLoadCount(kNetworkLibraryFile)));
  --State().initializations;
  return 0;
}

// An entry as the module hands it out: usable while it is loaded.
template <class F>
F* Handed(const char* name, F* entry) {
  return winsim::ModuleEntry(kNetworkLibraryFile, name, entry);
}

// Fills every word first and blanks the missing ones afterwards, so a build names only what it
// lacks. A word number outside the cases is ignored.
void BuildTable(const NetworkLibraryBuild& build) {
  tlmpu::NetworkPortInterface& table = State().table;
  table.size = build.sizeWord.value_or(kNetworkTableWords * sizeof(ULONG_PTR));
  table.reserved = kReservedWord;
  table.openPort = Handed("openPort", &OpenPort);
  table.closePort = Handed("closePort", &ClosePort);
  table.writePort = Handed("writePort", &WritePort);
  table.readPort = Handed("readPort", &ReadPort);
  table.getDeviceId = Handed("getDeviceId", &GetDeviceId);
  table.resetPort = Handed("resetPort", &ResetPort);
  for (size_t word : build.missingWords) {
    switch (word) {
      case kWordReserved:
        table.reserved = 0;
        break;
      case kWordOpenPort:
        table.openPort = nullptr;
        break;
      case kWordClosePort:
        table.closePort = nullptr;
        break;
      case kWordWritePort:
        table.writePort = nullptr;
        break;
      case kWordReadPort:
        table.readPort = nullptr;
        break;
      case kWordGetDeviceId:
        table.getDeviceId = nullptr;
        break;
      case kWordResetPort:
        table.resetPort = nullptr;
        break;
      default:  // the size word stays
        break;
    }
  }
}

}  // namespace

// Replaces the build and rewrites the table in place, so a table pointer handed out earlier sees
// the change. Attached ports, open handles and the call log are kept.
void InstallNetworkLibrary(const NetworkLibraryBuild& build) {
  std::scoped_lock guard(winsim::MachineLock());
  State().build = build;
  BuildTable(build);
  std::vector<winsim::ModuleExport> exports;
  if (build.exportsInitialize)
    exports.push_back(winsim::Export("InitializeVKNPAP", &InitializeVknpap));
  if (build.exportsUninitialize)
    exports.push_back(winsim::Export("UninitializeVKNPAP", &UninitializeVknpap));
  winsim::RegisterModule(kNetworkLibraryFile, std::move(exports));
}

NetworkPort::NetworkPort(std::string name)
    : name_(std::move(name)), printer_(std::make_unique<PortPrinter>()) {}

// Stays false after an open that reported success without issuing a handle.
bool NetworkPort::IsOpen() const {
  std::scoped_lock guard(winsim::MachineLock());
  return openAs_ != nullptr;
}

// A set result applies to every such call on this port until it is set back to 0.
void NetworkPort::Fail(NetworkCall call, DWORD result) {
  std::scoped_lock guard(winsim::MachineLock());
  if (result == 0)
    failures_.erase(call);
  else
    failures_[call] = result;
}

void NetworkPort::OpenWithoutPort(bool on) {
  std::scoped_lock guard(winsim::MachineLock());
  openWithoutPort_ = on;
}

void NetworkPort::OpenLeavingHandleUntouched(bool on) {
  std::scoped_lock guard(winsim::MachineLock());
  openLeavingHandleUntouched_ = on;
}

void NetworkPort::DeviceIdTail(std::string tail) {
  std::scoped_lock guard(winsim::MachineLock());
  deviceIdTail_ = std::move(tail);
}

// Added to the counts of writes, reads and device IDs alike.
void NetworkPort::OverReport(uint32_t extra) {
  std::scoped_lock guard(winsim::MachineLock());
  overReport_ = extra;
}

// The limit applies to each call. With 4, a 10-byte write whose caller keeps sending the rest is
// taken as 4, 4 and 2 and, unless the printer's roughness shortens it further, reaches the printer
// as one write of 10.
void NetworkPort::TakeAtMost(uint32_t bytes) {
  std::scoped_lock guard(winsim::MachineLock());
  takeAtMost_ = bytes;
}

// Attaching a name twice returns the same port with its settings intact. The reference holds until
// the library state is reset.
NetworkPort& AttachNetworkPrinter(const std::string& portName) {
  std::scoped_lock guard(winsim::MachineLock());
  auto& slot = State().ports[portName];
  if (!slot)
    slot = std::make_unique<NetworkPort>(portName);
  return *slot;
}

// Returns a copy, which later calls do not change once the lock is released.
std::vector<std::string> NetworkLibraryCalls() {
  std::scoped_lock guard(winsim::MachineLock());
  return State().calls;
}

void ClearNetworkLibraryCalls() {
  std::scoped_lock guard(winsim::MachineLock());
  State().calls.clear();
}

HMODULE NetworkLibraryInitializeArgument() {
  std::scoped_lock guard(winsim::MachineLock());
  return State().initializeArgument;
}

int NetworkLibraryInitializations() {
  std::scoped_lock guard(winsim::MachineLock());
  return State().initializations;
}

// Counts handles issued and not yet closed, including those whose port is set to fail its close
// until that close is made.
size_t OpenNetworkPorts() {
  std::scoped_lock guard(winsim::MachineLock());
  return State().open.size();
}

}  // namespace simpeers
