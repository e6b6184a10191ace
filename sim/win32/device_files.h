// Device files and their outstanding requests; shared by the parts of the
// simulated class driver, not for tests.
#pragma once

#include <memory>
#include <string>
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
};

struct DeviceFile : KernelObject {
  const char* Kind() const override { return "file"; }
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

// Marks `request` pending on `file`: the record reads STATUS_PENDING and its
// event is reset, as the system does when it starts an overlapped request.
void StartRequest(DeviceFile& file, const std::shared_ptr<IoRequest>& request);
// Ends a pending request with a Win32 error (0 for success) and a count:
// fills its record, signals its event, drops its timer.
void CompleteRequest(DeviceFile& file, IoRequest& request, DWORD error, DWORD count);
// Completes every pending request of `file` with `error`.
void CompleteAllRequests(DeviceFile& file, DWORD error);
// Finishes a call whose request is now started: TRUE with the count when it
// has completed, else (overlapped) FALSE with ERROR_IO_PENDING, or
// (synchronous file) runs the virtual clock until it completes.
BOOL FinishCall(DeviceFile& file, const std::shared_ptr<IoRequest>& request, LPDWORD count);
// Tells the transfer observer of every pending request of `file`, just
// before they are cancelled (CancelIo, closing the file).
void ReportCancelled(const DeviceFile& file);
// Fails a call before any request exists: the record (if any) carries the
// error and no count, its event is not signalled.
BOOL RefuseCall(LPOVERLAPPED overlapped, DWORD error);

}  // namespace winsim
