// Device files and their outstanding requests; shared by the parts of the
// simulated class driver, not for tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kernel_objects.h"
#include "usb_print_device.h"

namespace winsim {

inline constexpr ULONG_PTR kStatusPending = 0x103;  // STATUS_PENDING

// One request issued on a device file and not yet completed.
struct IoRequest {
  UsbRequest kind = UsbRequest::kRead;
  IoTiming timing;
  LPOVERLAPPED overlapped = nullptr;  // the caller's record, or `own` for a synchronous file
  OVERLAPPED own{};
  uint8_t* buffer = nullptr;  // read destination or control output (the caller's)
  DWORD bufferBytes = 0;
  const uint8_t* source = nullptr;  // write data: the caller's, read when the write completes
  DWORD code = 0;                   // control code
  std::vector<uint8_t> input;       // control input, copied at issue (buffered transfer)
  uint64_t timer = 0;               // its completion timer, 0 when none is due
  bool issuing = false;             // its ReadFile/WriteFile/DeviceIoControl call is running
  std::thread::id issuer;           // the thread that issued it: CancelIo and its end cancel it
  bool completed = false;
  DWORD error = ERROR_SUCCESS;  // how it completed
  DWORD count = 0;
};

struct DeviceFile : KernelObject {
  const char* Kind() const override { return "file"; }
  // The file object itself is signalled when a request on it completes and
  // reset when one starts, as on Windows; a wait on it does not reset it.
  bool IsSignalled() const override { return signalled; }
  bool signalled = false;
  // Closing a device file cancels what is outstanding on it.
  void OnClose() override;

  std::shared_ptr<UsbPrintDevice> device;  // null once the device is unplugged
  std::string path;                        // as opened, for the transfer observer
  DWORD access = 0;
  DWORD share = 0;
  bool overlappedIo = false;  // opened with FILE_FLAG_OVERLAPPED
  bool closed = false;
  std::vector<std::shared_ptr<IoRequest>> pending;  // in issue order
};

std::shared_ptr<DeviceFile> FindDeviceFile(HANDLE handle);
// The open files of `device`, in the order they were opened.
std::vector<std::shared_ptr<DeviceFile>> FilesOf(const UsbPrintDevice* device);

// What ReadFile, WriteFile and DeviceIoControl do to the caller's record
// before anything else: Internal reads STATUS_PENDING.
void MarkRecordPending(LPOVERLAPPED overlapped);
// Makes `request`, issued by the calling thread, pending on `file`: its event
// is reset, as the system does when it hands an overlapped request to the
// driver.
void StartRequest(DeviceFile& file, const std::shared_ptr<IoRequest>& request);
// Ends a pending request with a Win32 error (0 for success) and a count and
// drops its timer. Its record gets the status and count and its event is
// signalled, except for a failure while its own call is still running: that
// call alone reports it, and the record and event stay as they were.
void CompleteRequest(DeviceFile& file, IoRequest& request, DWORD error, DWORD count);
// Completes every pending request of `file` with `error`.
void CompleteAllRequests(DeviceFile& file, DWORD error);
// Completes with ERROR_OPERATION_ABORTED the pending requests of `file`
// that `thread` issued.
void CancelRequestsOf(DeviceFile& file, std::thread::id thread);
// The same on every open device file: `thread` has ended.
void CancelThreadRequests(std::thread::id thread);
// Finishes a call whose request is now started: TRUE with the count when it
// has completed, else (overlapped) FALSE with ERROR_IO_PENDING, or
// (synchronous file) runs the virtual clock until it completes.
BOOL FinishCall(DeviceFile& file, const std::shared_ptr<IoRequest>& request, LPDWORD count);
// Tells the transfer observer of the pending requests of `file` that are
// about to be cancelled: those `issuer` issued (CancelIo), else all (closing).
void ReportCancelled(const DeviceFile& file, std::optional<std::thread::id> issuer = {});
// Fails a call before any request exists, for a bad handle or argument: the
// error is the call's alone, the record and its event are left as they are.
BOOL RefuseCall(DWORD error);
// Fails a call the driver (or the system, short of resources) refuses once
// the request was handed on: the record is left as it is, its event reset.
BOOL FailInCall(LPOVERLAPPED overlapped, DWORD error);

}  // namespace winsim
