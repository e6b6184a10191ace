// Control surface of the simulated Windows machine.
//
// The library sees only the Win32 functions of src/platform/win32.h; tests,
// the command-line tool and the benchmarks use this header to build the
// machine those functions run on, to inject faults and to inspect what the
// library left behind. Each section names the file in sim/win32/ that
// implements it, beside the Win32 functions it controls. Failing any
// simulated call on purpose is the fault switch's, faults.h (included here).
// docs/SIMULATION.md says how faithfully each part follows Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"
#include "platform/win32.h"
#include "win32_errors.h"

namespace winsim {

// ---- the whole machine (reset.cpp; each part registers its own reset)

// Puts the whole machine back to its start state: Windows XP (5.1, NT), an
// empty call log, the virtual clock at its boot value, the standard system
// modules and no devices. Live heap blocks are not freed (they stay counted,
// so a leak in one test does not hide in the next).
void ResetMachine();

// ---- version query (version.cpp: GetVersionExA)
void SetVersion(uint32_t major, uint32_t minor, uint32_t platformId, uint32_t build = 2600);
// Every GetVersionExA fails with ERROR_INVALID_PARAMETER while on: a
// persistent fault of the fault switch, so it must be turned off again.
void FailVersionQuery(bool fail);

// ---- virtual clock (clock.cpp: Sleep, GetTickCount; timers.cpp runs what
// is scheduled on it; events.cpp and overlapped_io.cpp wait on it)
// Milliseconds a GetTickCount call costs: the clock moves on that much after
// each read, so code that polls the tick without sleeping sees time pass.
inline constexpr uint64_t kTickReadCostMs = 1;
uint64_t Now();                     // milliseconds since the simulated boot
void SetTickCount(uint32_t ticks);  // the low 32 bits of the clock, e.g. to test wrap
void AdvanceClock(uint64_t milliseconds);
uint64_t TotalSlept();  // milliseconds passed inside Sleep since the reset
// The tick of Windows moves in steps of the system timer, 15.625 ms (64 a
// second): with the coarse tick on, GetTickCount gives the clock rounded
// down to the last step (15 or 16 ms apart); off (the default) it gives the
// fine clock. The clock itself, Sleep and the waits stay fine either way.
void SetCoarseTick(bool on);
bool CoarseTick();
inline constexpr uint64_t kTickStepsPerSecond = 64;

// ---- heap (heap.cpp: GlobalAlloc, GlobalFree)
size_t LiveHeapBlocks();
uint64_t HeapAllocations();  // allocations asked for since the reset: CallsOf("GlobalAlloc")
// Makes the allocation `n` calls from now fail (1 = the next one); 0 turns
// it off. The same as FailNthCall("GlobalAlloc", n) of the fault switch.
void FailNthAllocation(uint64_t n);

// ---- modules in the simulated system directory (modules.cpp: GetSystemDirectoryA,
// LoadLibraryA, GetProcAddress, FreeLibrary, GetModuleHandleA; standard_modules.cpp
// lists the system's own modules)
struct ModuleExport {
  std::string name;
  FARPROC entry;
};
template <class F>
ModuleExport Export(const char* name, F* function) {
  return ModuleExport{name, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function))};
}
const char* SystemDirectory();
void SetSystemDirectory(const std::string& directory);
void FailSystemDirectoryQuery(bool fail);  // a persistent fault, as FailVersionQuery
// Registers (or replaces) a module file in the system directory.
void RegisterModule(const std::string& fileName, std::vector<ModuleExport> exports);
void UnregisterModule(const std::string& fileName);
void RemoveModuleExport(const std::string& fileName, const std::string& exportName);
int ModuleLoadCount(const std::string& fileName);  // 0 when not loaded
int TotalModuleLoads();                            // sum over all modules

// ---- call log (call_log.cpp): one entry per Win32 call the library made,
// "Name arg,arg"; a call the fault switch failed is followed by
// "fault Name error", a wait that could never end by "deadlock"
void EnableCallLog(bool enabled);
std::vector<std::string> CallLog();
size_t CallCount(const std::string& function);
void ClearCallLog();
// Waits reported as deadlocks since the process started: never reset, so a
// test compares the count before and after (the test listener does).
uint64_t DeadlocksReported();

// ---- open objects
size_t OpenKernelHandles();  // events, mutexes, mappings, files (kernel_objects.cpp)
size_t OpenRegistryKeys();   // registry.cpp
size_t OpenDeviceLists();    // setupapi.cpp

// ---- USB printer class device interfaces (setupapi.cpp: the SETUPAPI.DLL entry
// points and their registry keys; the class driver is usb_print_device.h)
struct UsbPrinterInterface {
  std::string devicePath;
  std::optional<uint32_t> portNumber;   // "Port Number"
  std::optional<std::string> vidPid;    // "VID&PID"
  std::optional<std::string> baseName;  // "Base Name"
  bool enumerationFails = false;        // SetupDiEnumDeviceInterfaces fails for it (not 259)
  bool keyOpenFails = false;            // its registry key does not open
  bool detailFails = false;             // SetupDiGetDeviceInterfaceDetailA fails for it
};
void AddUsbPrinterInterface(const UsbPrinterInterface& device);
void ClearUsbPrinterInterfaces();
// Every SetupDiGetClassDevsA fails with ERROR_INVALID_PARAMETER while on (a
// persistent fault, as FailVersionQuery).
void FailDeviceListQuery(bool fail);

// ==== named kernel objects shared with other processes ====
// (host_namespace.cpp: names, roots and sessions; mutexes.cpp: CreateMutexA,
// ReleaseMutex and their waits; file_mappings.cpp: CreateFileMappingA,
// OpenFileMappingA, MapViewOfFile, UnmapViewOfFile; named_object_faults.cpp)
//
// Named mutexes and file mappings are host files under a root directory (see
// host_namespace.h), so every process of the simulated machine that uses the
// same root sees the same objects, and the objects of a process that dies go
// with it. Names with "Global\" live in the machine-wide namespace; names with
// "Local\" or without a prefix in the current session's.

// Root of all namespaces. The default is $TLMPU_SIM_OBJECTS if set, else
// /tmp/tlmpu-sim-<uid>; an empty `directory` restores it. A reset keeps it.
void SetNamedObjectRoot(const std::string& directory);
std::string NamedObjectRoot();
// Points the root at a new empty directory that this process removes, with
// everything in it, when it exits. Creates it on the first call and returns
// the same one on every later call. Test processes use it so that they never
// meet; a child started to share their objects gets it as TLMPU_SIM_OBJECTS.
std::string UsePrivateNamedObjectRoot();

// The terminal-services session of this process (0 after a reset).
void SetSessionId(uint32_t session);
uint32_t SessionId();

// Whether a mutex of that name exists anywhere on the machine, in this process
// or another; the name is resolved in the current session.
bool NamedMutexExists(const std::string& name);
// The bytes of the named file mapping, read from outside (no handle is
// opened), or nullopt when no process holds it.
std::optional<std::vector<uint8_t>> ReadNamedMapping(const std::string& name);
// Views of file mappings this process has mapped and not unmapped.
size_t OpenMappedViews();
// Named objects that exist now under the root, in every namespace, held by
// this process or another (the files of objects whose holders all died do
// not count).
size_t HeldNamedObjects();

// Fault injection: calls of `call` on the object named `name` (exactly as
// passed to the call; for MapViewOfFile the name of the mapping, "" for an
// unnamed one) fail with `error` and return null; the first `skip` such calls
// still succeed. Stays on until cleared or reset. A persistent fault of the
// fault switch with the object name as its argument.
enum class NamedObjectCall { kCreateMutex, kCreateFileMapping, kOpenFileMapping, kMapViewOfFile };
void FailNamedObjectCall(NamedObjectCall call, const std::string& name, DWORD error,
                         uint32_t skip = 0);
void ClearNamedObjectFaults();

// ==== observers: what the library does, seen from outside ====
//
// The command-line tool's transfer trace and its real-time pacing watch the
// machine through these. Each observer is called with the machine lock held
// and must not call back into the library; an empty function removes it. A
// reset removes them all.

// One transfer between the library and a device, reported when it completes
// (or is cancelled).
struct DeviceTransfer {
  enum class Kind { kWrite, kRead, kControl, kCancelled };
  Kind kind = Kind::kWrite;
  std::string device;                // the device path, or the port name of a peer's printer
  DWORD code = 0;                    // kControl (and a cancelled control request): its code
  std::string request;               // a peer's control request by name; empty for the driver's
  DWORD error = 0;                   // the outcome, ERROR_SUCCESS when it worked
  std::vector<uint8_t> sent;         // bytes written, control input
  std::vector<uint8_t> received;     // bytes read, control output
  Kind cancelledKind = Kind::kRead;  // kCancelled: what the request was
  size_t requested = 0;              // kCancelled: the length it asked for
};
void ObserveDeviceTransfers(std::function<void(const DeviceTransfer&)> observer);
// Every Sleep, before the clock moves.
void ObservePauses(std::function<void(DWORD milliseconds)> observer);
// Every step of the virtual clock forward, before due timers run.
void ObserveClock(std::function<void(uint64_t from, uint64_t to)> observer);

// For the parts of the machine that carry transfers (the class driver, the
// simulated peers): whether anyone listens, and the report itself.
bool DeviceTransfersObserved();
void ReportDeviceTransfer(const DeviceTransfer& transfer);

}  // namespace winsim
