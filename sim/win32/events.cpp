// Events and WaitForSingleObject.
//
// A wait never blocks for real time on objects of this process: when the
// object is not signalled, the virtual clock jumps to the next scheduled
// simulated event (an I/O completion, say) until the object is signalled or
// the time-out is used up. A wait with no time-out on an object that nothing
// will ever signal would hang a real process; here it returns WAIT_FAILED
// with ERROR_OPERATION_ABORTED and logs
// "deadlock", so a test sees the fault instead of hanging. Mutexes are the
// exception: they are shared with other processes, and mutexes.cpp decides
// their waits.
#include "events.h"

#include "clock.h"
#include "faults.h"
#include "host_namespace.h"
#include "host_wait.h"
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
const FaultableEntry kCreateEventA("CreateEventA", ERROR_NO_SYSTEM_RESOURCES);
const FaultableEntry kSetEvent("SetEvent", ERROR_INVALID_HANDLE);
const FaultableEntry kResetEvent("ResetEvent", ERROR_INVALID_HANDLE);
const FaultableEntry kWaitForSingleObject("WaitForSingleObject", ERROR_INVALID_HANDLE);
}  // namespace

void SignalEventHandle(HANDLE handle) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  if (auto event = FindHandleAs<EventObject>(handle))
    event->signalled = true;
}

}  // namespace winsim

using winsim::EventObject;

extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset,
                                      BOOL initialState, LPCSTR name) {
  winsim::LogCall("CreateEventA", name ? name : "");
  (void)attributes;
  if (auto error = winsim::kCreateEventA.Fault(name ? name : "")) {
    SetLastError(*error);
    return nullptr;
  }
  // Named events are not simulated: refused rather than made unshared.
  if (name != nullptr && name[0] != '\0') {
    SetLastError(winsim::RefusedObjectName(name).value_or(ERROR_NOT_SUPPORTED));
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return winsim::InsertHandle(std::make_shared<EventObject>(manualReset != 0, initialState != 0));
}

namespace {

// SetEvent and ResetEvent: the event's state becomes `signalled`.
BOOL SetEventState(const winsim::FaultableEntry& entry, HANDLE event, bool signalled) {
  winsim::LogCall(entry.name());
  if (auto error = entry.Fault()) {
    SetLastError(*error);
    return FALSE;
  }
  auto object = winsim::FindHandleAs<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->signalled = signalled;
  return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI SetEvent(HANDLE event) {
  return SetEventState(winsim::kSetEvent, event, true);
}

extern "C" BOOL WINAPI ResetEvent(HANDLE event) {
  return SetEventState(winsim::kResetEvent, event, false);
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  winsim::LogCall("WaitForSingleObject", std::to_string(milliseconds));
  if (auto error = winsim::kWaitForSingleObject.Fault()) {
    SetLastError(*error);
    return WAIT_FAILED;
  }
  // Not under the machine lock: such a wait may block in real time.
  if (auto host = winsim::FindHandleAs<winsim::HostWaitObject>(object))
    return host->WaitOnHost(milliseconds);
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  auto waitable = winsim::FindHandle(object);
  if (!waitable || !waitable->Waitable()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX : winsim::Now() + milliseconds;
  for (;;) {
    if (waitable->IsSignalled()) {
      waitable->OnWaitSatisfied();
      return WAIT_OBJECT_0;
    }
    uint64_t next = winsim::NextTimerDue();
    if (next == UINT64_MAX || next > deadline) {  // nothing due before the deadline
      if (deadline == UINT64_MAX) {
        winsim::ReportDeadlock();
        SetLastError(ERROR_OPERATION_ABORTED);
        return WAIT_FAILED;
      }
      winsim::AdvanceClockTo(deadline);
      return waitable->IsSignalled() ? (waitable->OnWaitSatisfied(), WAIT_OBJECT_0) : WAIT_TIMEOUT;
    }
    winsim::AdvanceClockTo(next);
  }
}
