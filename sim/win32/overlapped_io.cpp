// Overlapped records of device requests, GetOverlappedResult and CancelIo.
//
// Behaviour chosen:
// - Starting a request resets its record's event and sets Internal to
//   STATUS_PENDING and InternalHigh to 0.
// - Completion sets Internal to the status (0 for success, STATUS_CANCELLED
//   for ERROR_OPERATION_ABORTED, otherwise the Win32 error under the NT
//   status facility 0xC007) and InternalHigh to the count, then signals the
//   event. A request that completes successfully inside its own call signals
//   its event too; one that fails inside its own call is reported by the
//   call alone: Internal carries the error, the event stays reset.
// - CancelIo completes every pending request of that file handle, whichever
//   thread issued it, at once with ERROR_OPERATION_ABORTED; so does closing
//   the file. Nothing of a cancelled request reaches the device.
// - GetOverlappedResult without waiting fails with ERROR_IO_INCOMPLETE while
//   the request is pending. Waiting runs the virtual clock to the request's
//   completion; a request that nothing will complete makes the wait fail
//   with ERROR_OPERATION_ABORTED and logs "deadlock" instead of hanging.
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
}  // namespace

void StartRequest(DeviceFile& file, const std::shared_ptr<IoRequest>& request) {
  request->issuing = true;
  if (request->overlapped == nullptr)
    request->overlapped = &request->own;
  request->overlapped->Internal = kStatusPending;
  request->overlapped->InternalHigh = 0;
  if (auto event = FindHandleAs<EventObject>(request->overlapped->hEvent))
    event->signalled = false;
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
  request.overlapped->InternalHigh = count;
  request.overlapped->Internal = StatusOf(error);
  if (!(request.issuing && error != ERROR_SUCCESS))
    SignalEventHandle(request.overlapped->hEvent);
}

void CompleteAllRequests(DeviceFile& file, DWORD error) {
  auto pending = file.pending;
  for (auto& request : pending)
    CompleteRequest(file, *request, error, 0);
}

BOOL FinishCall(DeviceFile& file, const std::shared_ptr<IoRequest>& request, LPDWORD count) {
  request->issuing = false;
  const OVERLAPPED& record = *request->overlapped;
  if (record.Internal == kStatusPending && !file.overlappedIo) {
    if (!RunClockUntil([&] { return record.Internal != kStatusPending; })) {
      LogCall("deadlock");
      CompleteRequest(file, *request, ERROR_OPERATION_ABORTED, 0);
    }
  }
  if (record.Internal == kStatusPending) {
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  return ReportRecord(record, count);
}

BOOL RefuseCall(LPOVERLAPPED overlapped, DWORD error) {
  if (overlapped != nullptr) {
    overlapped->Internal = StatusOf(error);
    overlapped->InternalHigh = 0;
  }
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
    if (FindDeviceFile(file) == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!RunClockUntil([&] { return overlapped->Internal != kStatusPending; })) {
      LogCall("deadlock");
      SetLastError(ERROR_OPERATION_ABORTED);
      return FALSE;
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
  ReportCancelled(*deviceFile);
  CompleteAllRequests(*deviceFile, ERROR_OPERATION_ABORTED);
  return TRUE;
}
