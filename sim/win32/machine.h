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
#include "module_entries.h"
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
// A failing query: FailEveryCall("GetVersionExA") (ERROR_INVALID_PARAMETER).
void SetVersion(uint32_t major, uint32_t minor, uint32_t platformId, uint32_t build = 2600);

// ---- ANSI code page (text.cpp: MultiByteToWideChar, CharUpperA, GetACP; the
// spooler's 8-bit calls and its printer names follow it)
// Windows-1252 (Western European) after a reset, or Windows-1251
// (Cyrillic). False, and the page unchanged, for any other.
inline constexpr uint32_t kCodePageWindows1252 = 1252;
inline constexpr uint32_t kCodePageWindows1251 = 1251;
bool SetAnsiCodePage(uint32_t codePage);
uint32_t AnsiCodePage();

// ---- virtual clock (clock.cpp: Sleep, GetTickCount; timers.cpp runs what
// is scheduled on it; events.cpp and overlapped_io.cpp wait on it)
// Milliseconds a GetTickCount call costs: the clock moves on that much after
// each read, so code that polls the tick without sleeping sees time pass.
inline constexpr uint64_t kTickReadCostMs = 1;
uint64_t Now();                     // milliseconds since the simulated boot
void SetTickCount(uint32_t ticks);  // the low 32 bits of the clock, e.g. to test wrap
void AdvanceClock(uint64_t milliseconds);
uint64_t TotalSlept();  // milliseconds passed inside Sleep since the reset
// Runs `action` when the clock reaches `when` (timers.cpp). Returns an id for
// CancelTimer.
uint64_t ScheduleAt(uint64_t when, std::function<void()> action);
void CancelTimer(uint64_t id);
// The tick of Windows moves in steps of the system timer, 15.625 ms (64 a
// second): with the coarse tick on, GetTickCount gives the clock rounded
// down to the last step (15 or 16 ms apart); off (the default) it gives the
// fine clock. The clock itself, Sleep and the waits stay fine either way.
void SetCoarseTick(bool on);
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
// An export of a module; RegisterModule binds it to the module, so that
// GetProcAddress hands out a pointer that works only while the module is
// loaded (module_entries.h). A call through it after the module's last
// FreeLibrary stops the process, as it would crash on Windows.
struct ModuleExport {
  std::string name;
  FARPROC entry;
  FARPROC (*bind)(FARPROC entry, const std::string& fileName, const std::string& name);
};
template <class F>
ModuleExport Export(const char* name, F* function) {
  auto toProc = [](F* f) { return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f)); };
  return ModuleExport{
      name, toProc(function),
      [](FARPROC entry, const std::string& fileName, const std::string& label) {
        auto* f = reinterpret_cast<F*>(reinterpret_cast<void*>(entry));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(ModuleEntry(fileName, label, f)));
      }};
}
// A failing query: FailEveryCall("GetSystemDirectoryA").
const char* SystemDirectory();
void SetSystemDirectory(const std::string& directory);
// Registers (or replaces) a module file in the system directory.
void RegisterModule(const std::string& fileName, std::vector<ModuleExport> exports);
void UnregisterModule(const std::string& fileName);
void RemoveModuleExport(const std::string& fileName, const std::string& exportName);
int ModuleLoadCount(const std::string& fileName);  // 0 when not loaded
int TotalModuleLoads();                            // sum over all modules

// ---- call log (call_log.cpp): one entry per Win32 call the library made,
// "Name arg,arg"; a call the fault switch failed is followed by
// "fault Name error", a wait that could never end by "deadlock". Off until
// turned on (a test that reads it does); a reset empties it and keeps it on
// or off. It keeps the newest
// kMaxCallLogEntries entries; CallLogDropped() counts the older ones let go.
// The peers' call lists (NetworkLibraryCalls, MonitorCalls) follow it.
inline constexpr size_t kMaxCallLogEntries = 1u << 20;
void EnableCallLog(bool enabled);
std::vector<std::string> CallLog();
size_t CallCount(const std::string& function);
uint64_t CallLogDropped();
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
// An interface key opens for reading only: an access mask with any right to
// change the key (KEY_SET_VALUE, KEY_CREATE_SUB_KEY, DELETE, GENERIC_WRITE
// and the like) is refused with ERROR_ACCESS_DENIED, as the device keys are
// to a user's program; values are read only through a key opened with
// KEY_QUERY_VALUE (KEY_READ holds it).
struct UsbPrinterInterface {
  std::string devicePath;
  std::optional<uint32_t> portNumber;   // "Port Number"
  std::optional<std::string> vidPid;    // "VID&PID"
  std::optional<std::string> baseName;  // "Base Name"
  bool enumerationFails = false;        // SetupDiEnumDeviceInterfaces fails for it (not 259)
  bool keyOpenFails = false;            // its registry key does not open
  bool detailFails = false;             // SetupDiGetDeviceInterfaceDetailA fails for it
  // Whether its printer is plugged in. Windows keeps the interface of a
  // printer once installed; a device list asked for with DIGCF_PRESENT
  // leaves out the interfaces of printers that are not plugged in.
  bool present = true;
};
void AddUsbPrinterInterface(const UsbPrinterInterface& device);
// Marks the interfaces at `devicePath` present or not; false when there is none.
bool SetUsbPrinterInterfacePresent(const std::string& devicePath, bool present);
void ClearUsbPrinterInterfaces();

// The SETUPAPI.DLL entry points. The library takes them with GetProcAddress
// (the module table registers them); tests may call them directly.
// GUID_DEVINTERFACE_USBPRINT, the USB printer class driver's interface class.
extern const GUID kUsbPrintInterfaceClass;
HDEVINFO WINAPI SimSetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent,
                                        DWORD flags);
BOOL WINAPI SimSetupDiEnumDeviceInterfaces(HDEVINFO list, PSP_DEVINFO_DATA device,
                                           const GUID* classGuid, DWORD index,
                                           PSP_DEVICE_INTERFACE_DATA interfaceData);
BOOL WINAPI SimSetupDiDestroyDeviceInfoList(HDEVINFO list);
HKEY WINAPI SimSetupDiOpenDeviceInterfaceRegKey(HDEVINFO list,
                                                PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                DWORD reserved, REGSAM access);
BOOL WINAPI SimSetupDiGetDeviceInterfaceDetailA(HDEVINFO list,
                                                PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
                                                DWORD detailBytes, LPDWORD requiredBytes,
                                                PSP_DEVINFO_DATA device);

// ==== named kernel objects shared with other processes ====
// (host_namespace.cpp: names, roots and sessions; mutexes.cpp: CreateMutexA,
// ReleaseMutex and their waits; file_mappings.cpp: CreateFileMappingA,
// OpenFileMappingA, MapViewOfFile, UnmapViewOfFile)
//
// Named mutexes and file mappings are host files under a root directory (see
// host_namespace.h), so every process of the simulated machine that uses the
// same root sees the same objects, and the objects of a process that dies go
// with it. Names with "Global\" live in the machine-wide namespace; names with
// "Local\" or without a prefix in the current session's.

// Root of all namespaces. The default is $TLMPU_SIM_OBJECTS if set, else
// $TMPDIR/tlmpu-sim-<uid> (TMPDIR defaults to /tmp); an empty `directory`
// restores it. A reset keeps it.
void SetNamedObjectRoot(const std::string& directory);
std::string NamedObjectRoot();
// Gives the simulated machine called `machine` a root of its own, so that
// processes of different machines never see each other's objects and
// processes of one machine share them: $TMPDIR/tlmpu-sim-<uid>-machine-<the
// name, encoded>. $TLMPU_SIM_OBJECTS, when set, is the root of every machine.
// Returns the root.
std::string UseMachineNamedObjectRoot(const std::string& machine);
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

// A failing call on one object: FailCall("CreateMutexA", {.persist = true,
// .argument = name}) and likewise for CreateFileMappingA, OpenFileMappingA
// and MapViewOfFile (whose argument is the mapping's name).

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
