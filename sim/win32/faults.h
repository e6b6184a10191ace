// The fault switch of the simulated machine (implemented in faults.cpp).
//
// Every simulated Win32 entry point that Windows lets fail counts its calls
// here and asks, before it does anything, whether this call is to fail. A
// test arms "the Nth call of CreateEventA from now", runs the code, and sees
// the call fail the way Windows reports a failure of that function: its
// failure return value, and the error Windows gives for it (or one the test
// chooses) as the last error or the returned status. In the manner of
// SQLite's test VFS, a sweep fails each call of an export in turn:
//
//   for (uint64_t n = 1;; ++n) {
//     uint64_t before = winsim::CallsOf("CreateEventA");
//     winsim::FailNthCall("CreateEventA", n);
//     RunTheExport();
//     if (winsim::CallsOf("CreateEventA") - before < n) {  // the fault did not fire
//       winsim::ClearFault("CreateEventA");
//       break;
//     }
//     CheckTheFailureWasClean();
//   }
//
// A test leaves no fault armed: the test listener fails one that does.
// ResetMachine disarms everything and sets the counts back to 0.
//
// Entry points that cannot fail on Windows (Sleep, GetTickCount,
// GetLastError, SetLastError, CharUpperA, lstrcmpA, GetACP) have no switch. The
// peers' entry points are on it too, under "monitor <call>" (the port
// monitors' slot functions, such as "monitor WritePort") and "network
// <entry>" (the network port library's, such as "network readPort"), with
// the port name as argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"
#include "win32_errors.h"

namespace winsim {

// ==== for tests

// Stands for "the error Windows gives for this entry point" (DocumentedError).
inline constexpr DWORD kDocumentedError = 0xFFFFFFFFu;

struct FaultPlan {
  // The nth matching call from now fails; 1 is the next one.
  uint64_t nth = 1;
  DWORD error = kDocumentedError;
  // Every matching call after the nth fails too, until the fault is cleared.
  bool persist = false;
  // Only calls on this argument match, compared exactly: the object name
  // for CreateMutexA, CreateEventA, CreateFileMappingA and OpenFileMappingA
  // ("" for an unnamed object), the mapping's name for MapViewOfFile, the
  // path for CreateFileA, the file name for LoadLibraryA, the entry name for
  // GetProcAddress, the value name for RegQueryValueExA, the control code as
  // "0x220030" for DeviceIoControl. Other entry points see "".
  std::optional<std::string> argument;
};

// Arms a fault on the entry point `entry` ("CreateEventA"), replacing one
// armed for the same entry point and argument. False, with nothing armed,
// when no simulated entry point of that name can fail.
bool FailCall(const std::string& entry, const FaultPlan& plan = {});
// The nth call of `entry` from now fails once.
bool FailNthCall(const std::string& entry, uint64_t nth, DWORD error = kDocumentedError);
// Every call of `entry` from the next one on fails, until cleared.
bool FailEveryCall(const std::string& entry, DWORD error = kDocumentedError);
void ClearFault(const std::string& entry);  // every fault armed on `entry`
void ClearFaults();

// The faults still armed: one-shot faults that have not fired, and every
// persistent one, each as "CreateEventA call 2 error 1450" (with
// " on <argument>" and " and after" where they apply).
std::vector<std::string> ArmedFaults();

// Calls of `entry` since the reset, failed ones included (0 for an entry
// point without a switch).
uint64_t CallsOf(const std::string& entry);
// Faults fired on `entry` since the reset.
uint64_t FaultsFired(const std::string& entry);

// ---- any entry point, for sweeps
//
// A sweep fails the 1st, 2nd, ... Nth fallible call an operation makes,
// whichever entry point it is of, until a run in which the fault no longer
// fires. The entry points in `spared` are passed over: their calls neither
// count towards `nth` nor fail (a sweep spares the releasing calls, such as
// CloseHandle, that Windows lets fail only for a bad argument). The call
// picked fails with its entry point's documented error. Listed by
// ArmedFaults as "any call 3 error documented" while armed; ClearFaults
// and ResetMachine disarm it.
bool FailNthAnyCall(uint64_t nth, std::vector<std::string> spared = {});
// Calls of every entry point with a switch since the reset, spared or not.
uint64_t AllFallibleCalls();
// The last fault fired since the reset, by any switch, as "CreateEventA"
// (with " on <argument>" where the call has one); "" when none fired.
std::string LastFaultFired();

// The entry points the switch can fail, and the error each gives when the
// fault names none.
std::vector<std::string> FaultableEntryPoints();
std::optional<DWORD> DocumentedError(const std::string& entry);

// ==== for simulated entry points

// One per entry point, at namespace scope beside its definition:
//
//   const FaultableEntry kCreateEventA("CreateEventA", ERROR_NO_SYSTEM_RESOURCES);
//
// and first in the function, after its call-log entry:
//
//   if (auto error = kCreateEventA.Fault(name))
//     return FailWithError(*error);
//
// `documentedError` is the code Windows gives when the call fails for want
// of a resource or of access, the failure any call may meet; where Windows
// documents the function's failure codes it is one of them.
class FaultableEntry {
 public:
  FaultableEntry(const char* name, DWORD documentedError);
  // Counts this call; the error it must fail with when an armed fault picks it.
  std::optional<DWORD> Fault(std::string_view argument = {}) const;
  const char* name() const { return name_; }

 private:
  const char* name_;
};

}  // namespace winsim
