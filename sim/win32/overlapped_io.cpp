// Overlapped records of device requests, GetOverlappedResult and CancelIo.
//
// Behaviour chosen, as Windows does it:
// - ReadFile, WriteFile and DeviceIoControl first set the record's Internal
//   to STATUS_PENDING (InternalHigh is left alone). Handing a request to the
//   driver resets the record's event.
// - Completion sets Internal to the status (0 for success, STATUS_CANCELLED
//   for ERROR_OPERATION_ABORTED, otherwise the Win32 error under the NT
//   status facility 0xC007) and InternalHigh to the count, then signals the
//   event. A request that completes successfully inside its own call does so
//   too. One that fails inside its own call is reported by the call alone:
//   the record still reads STATUS_PENDING and the event stays reset, so a
//   wait on them would never end.
// - CancelIo completes, with ERROR_OPERATION_ABORTED, the pending requests
//   of that file handle that the calling thread issued; a request of another
//   thread stays pending. The end of a thread cancels every request it
//   issued. Closing the file ends all of its requests the same way. Nothing
//   of a cancelled request reaches the device.
// - GetOverlappedResult without waiting fails with ERROR_IO_INCOMPLETE while
//   Internal reads STATUS_PENDING. Waiting waits for the record's event (for
//   the file when the record has none: a file is signalled when any request
//   on it completes) and then reports the record: a wait ended while the
//   request is still pending gives FALSE with ERROR_IO_PENDING. A wait that nothing will ever end
//   is reported as a deadlock and fails with ERROR_OPERATION_ABORTED instead of hanging.
#include <algorithm>
#include <functional>

#include "clock.h"
#include "device_files.h"
#include "events.h"
#include "faults.h"
#include "sim_internal.h"

namespace winsim {
namespace {
const FaultableEntry kGetOverlappedResult("GetOverlappedResult", ERROR_GEN_FAILURE);
const FaultableEntry kCancelIo("CancelIo", ERROR_INVALID_HANDLE);

constexpr ULONG_PTR kStatusCancelled = 0xC0000120;  // STATUS_CANCELLED
constexpr ULONG_PTR kStatusWin32Facility = 0xC0070000;

ULONG_PTR StatusOf(DWORD error) {
  if (error == ERROR_SUCCESS)
    return 0;
  if (error == ERROR_OPERATION_ABORTED)
    return kStatusCancelled;
  return kStatusWin32Facility | (error & 0xFFFF);
}

DWORD ErrorOf(ULONG_PTR status) {
  if (status == 0)
    return ERROR_SUCCESS;
  if (status == kStatusPending)
    return ERROR_IO_PENDING;
  if (status == kStatusCancelled)
    return ERROR_OPERATION_ABORTED;
  if ((status & 0xFFFF0000) == kStatusWin32Facility)
    return static_cast<DWORD>(status & 0xFFFF);
  return ERROR_GEN_FAILURE;
}

// Runs the virtual clock until `done` holds; false when no timer is left
// that could make it hold.
bool RunClockUntil(const std::function<bool()>& done) {
  while (!done()) {
    uint64_t next = NextTimerDue();
    if (next == UINT64_MAX)
      return false;
    AdvanceClockTo(next);
  }
  return true;
}

BOOL ReportRecord(const OVERLAPPED& record, LPDWORD count) {
  if (count != nullptr)
    *count = static_cast<DWORD>(record.InternalHigh);
  DWORD error = ErrorOf(record.Internal);
  if (error == ERROR_SUCCESS)
    return TRUE;
  SetLastError(error);
  return FALSE;
}

void ResetRecordEvent(LPOVERLAPPED overlapped) {
  if (overlapped == nullptr)
    return;
  if (auto event = FindHandleAs<EventObject>(overlapped->hEvent))
    event->signalled = false;
}

ThreadExitHook cancelThreadRequests([] { CancelThreadRequests(std::this_thread::get_id()); });
}  // namespace

void MarkRecordPending(LPOVERLAPPED overlapped) {
  if (overlapped != nullptr)
    overlapped->Internal = kStatusPending;
}

void StartRequest(DeviceFile& file, const std::shared_ptr<IoRequest>& request) {
  request->issuing = true;
  request->issuer = std::this_thread::get_id();
  WatchThisThread();
  if (request->overlapped == nullptr)
    request->overlapped = &request->own;
  request->overlapped->Internal = kStatusPending;
  ResetRecordEvent(request->overlapped);
  file.signalled = false;
  file.pending.push_back(request);
}

void CompleteRequest(DeviceFile& file, IoRequest& request, DWORD error, DWORD count) {
  auto it = std::find_if(file.pending.begin(), file.pending.end(),
                         [&](const std::shared_ptr<IoRequest>& p) { return p.get() == &request; });
  if (it == file.pending.end())
    return;
  std::shared_ptr<IoRequest> keep = *it;
  file.pending.erase(it);
  if (request.timer != 0)
    CancelTimer(request.timer);
  request.timer = 0;
  request.completed = true;
  request.error = error;
  request.count = error == ERROR_SUCCESS ? count : 0;
  if (request.issuing && error != ERROR_SUCCESS)
    return;
  request.overlapped->InternalHigh = request.count;
  request.overlapped->Internal = StatusOf(error);
  SignalEventHandle(request.overlapped->hEvent);
  file.signalled = true;
}

void CompleteAllRequests(DeviceFile& file, DWORD error) {
  auto pending = file.pending;
  for (auto& request : pending)
    CompleteRequest(file, *request, error, 0);
}

void CancelRequestsOf(DeviceFile& file, std::thread::id thread) {
  auto pending = file.pending;
  for (auto& request : pending)
    if (request->issuer == thread)
      CompleteRequest(file, *request, ERROR_OPERATION_ABORTED, 0);
}

BOOL FinishCall(DeviceFile& file, const std::shared_ptr<IoRequest>& request, LPDWORD count) {
  request->issuing = false;
  if (!request->completed && !file.overlappedIo) {
    if (!RunClockUntil([&] { return request->completed; })) {
      ReportDeadlock();
      CompleteRequest(file, *request, ERROR_OPERATION_ABORTED, 0);
    }
  }
  if (!request->completed) {
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  if (request->error != ERROR_SUCCESS) {
    SetLastError(request->error);
    return FALSE;
  }
  if (count != nullptr)
    *count = request->count;
  return TRUE;
}

BOOL RefuseCall(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL FailInCall(LPOVERLAPPED overlapped, DWORD error) {
  ResetRecordEvent(overlapped);
  SetLastError(error);
  return FALSE;
}

}  // namespace winsim

extern "C" BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytes,
                                           BOOL wait) {
  using namespace winsim;
  LogCall("GetOverlappedResult", std::to_string(wait));
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  if (auto error = kGetOverlappedResult.Fault()) {
    SetLastError(*error);
    return FALSE;
  }
  if (overlapped == nullptr || bytes == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (overlapped->Internal == kStatusPending) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    if (overlapped->hEvent != nullptr) {
      auto event = FindHandleAs<EventObject>(overlapped->hEvent);
      if (event == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      if (!RunClockUntil([&] { return event->IsSignalled(); })) {
        ReportDeadlock();
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
      }
      event->OnWaitSatisfied();
    } else {
      auto deviceFile = FindDeviceFile(file);
      if (deviceFile == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      if (!RunClockUntil([&] { return deviceFile->IsSignalled(); })) {
        ReportDeadlock();
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
      }
    }
  }
  return ReportRecord(*overlapped, bytes);
}

extern "C" BOOL WINAPI CancelIo(HANDLE file) {
  using namespace winsim;
  LogCall("CancelIo");
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  if (auto error = kCancelIo.Fault()) {
    SetLastError(*error);
    return FALSE;
  }
  auto deviceFile = FindDeviceFile(file);
  if (deviceFile == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ReportCancelled(*deviceFile, std::this_thread::get_id());
  CancelRequestsOf(*deviceFile, std::this_thread::get_id());
  return TRUE;
}
