// ReadFile, WriteFile and DeviceIoControl on a USB printer device file.
//
// Behaviour chosen (the overlapped-record rules are in overlapped_io.cpp):
// - Each request completes as the device's timing for it says: inside the
//   call, a chosen number of virtual milliseconds later, or never. A request
//   takes effect on the device when it completes: a write's bytes are read
//   from the caller's buffer then (the buffer must stay valid while the write
//   is outstanding), a read copies its chunk then, a control request is
//   answered then. What is cancelled, closed or unplugged before completing
//   has no effect on the device.
// - A read with nothing queued stays pending until the device queues data
//   (then it completes as its timing says) or until it is cancelled. Reads of
//   one file complete in the order they were issued.
// - A zero-length read or write completes at once with 0 bytes and does not
//   reach the device.
// - Refused at once by the system, before any request starts (the record's
//   event is not touched): a handle that is no device file
//   (ERROR_INVALID_HANDLE); a missing OVERLAPPED on a file opened for
//   overlapped I/O, a missing count where no OVERLAPPED is given
//   (ERROR_INVALID_PARAMETER); a null buffer with a non-zero length
//   (ERROR_NOACCESS, the probe of the buffer fails); a read or write the
//   file was not opened for (ERROR_ACCESS_DENIED).
// - Refused by the driver inside the call (the event is reset, the record
//   keeps STATUS_PENDING): a file whose device was unplugged
//   (ERROR_DEVICE_NOT_CONNECTED); a control code the class driver does not
//   know (ERROR_INVALID_FUNCTION); a vendor request with fewer than 3 input
//   bytes (ERROR_INVALID_PARAMETER). A fault of the fault switch fails the
//   call the same way.
// - Control output is the device's answer cut to the output length; the
//   count is the number of bytes copied. Vendor set and soft reset return no
//   bytes.
#include <algorithm>
#include <cstring>

#include "clock.h"
#include "device_files.h"
#include "faults.h"
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {

// A request the system cannot start for want of resources fails inside its call.
const FaultableEntry kReadFile("ReadFile", ERROR_NO_SYSTEM_RESOURCES);
const FaultableEntry kWriteFile("WriteFile", ERROR_NO_SYSTEM_RESOURCES);
const FaultableEntry kDeviceIoControl("DeviceIoControl", ERROR_NO_SYSTEM_RESOURCES);

bool KnownCode(DWORD code) {
  return code == kUsbIoctlDeviceId || code == kUsbIoctlStatus || code == kUsbIoctlVendorSet ||
         code == kUsbIoctlVendorGet || code == kUsbIoctlSoftReset;
}

bool ReturnsOutput(DWORD code) {
  return code == kUsbIoctlDeviceId || code == kUsbIoctlStatus || code == kUsbIoctlVendorGet;
}

DeviceTransfer::Kind TransferKind(UsbRequest kind) {
  switch (kind) {
    case UsbRequest::kWrite:
      return DeviceTransfer::Kind::kWrite;
    case UsbRequest::kRead:
      return DeviceTransfer::Kind::kRead;
    case UsbRequest::kControl:
      break;
  }
  return DeviceTransfer::Kind::kControl;
}

// Tells the transfer observer about a request that completed on the device.
void ReportCompleted(const DeviceFile& file, const IoRequest& request, DWORD error, DWORD count) {
  if (!DeviceTransfersObserved())
    return;
  DeviceTransfer transfer;
  transfer.kind = TransferKind(request.kind);
  transfer.device = file.path;
  transfer.code = request.code;
  transfer.error = error;
  if (request.kind == UsbRequest::kWrite)
    transfer.sent.assign(request.source, request.source + request.bufferBytes);
  else if (request.kind == UsbRequest::kControl)
    transfer.sent = request.input;
  if (request.kind != UsbRequest::kWrite && count != 0)
    transfer.received.assign(request.buffer, request.buffer + count);
  ReportDeviceTransfer(transfer);
}

// Completes `request` if the device can serve it now; a read with nothing
// queued stays pending.
void Perform(DeviceFile& file, IoRequest& request) {
  std::shared_ptr<UsbPrintDevice> device = file.device;
  if (device == nullptr)
    return;
  switch (request.kind) {
    case UsbRequest::kWrite:
      device->TakeWrite(request.source, request.bufferBytes);
      ReportCompleted(file, request, ERROR_SUCCESS, request.bufferBytes);
      CompleteRequest(file, request, ERROR_SUCCESS, request.bufferBytes);
      return;
    case UsbRequest::kRead: {
      if (!device->ReadReady())
        return;
      size_t got = device->DeliverRead(request.buffer, request.bufferBytes);
      ReportCompleted(file, request, ERROR_SUCCESS, static_cast<DWORD>(got));
      CompleteRequest(file, request, ERROR_SUCCESS, static_cast<DWORD>(got));
      return;
    }
    case UsbRequest::kControl: {
      ControlAnswer answer = device->Control(request.code, request.input);
      DWORD count = 0;
      if (answer.error == ERROR_SUCCESS && ReturnsOutput(request.code)) {
        count = static_cast<DWORD>(std::min<size_t>(answer.output.size(), request.bufferBytes));
        if (count != 0)
          std::memcpy(request.buffer, answer.output.data(), count);
      }
      ReportCompleted(file, request, answer.error, count);
      CompleteRequest(file, request, answer.error, count);
      return;
    }
  }
}

bool EarlierReadPending(const DeviceFile& file, const IoRequest& request) {
  for (const auto& other : file.pending) {
    if (other.get() == &request)
      return false;
    if (other->kind == UsbRequest::kRead)
      return true;
  }
  return false;
}

void ScheduleCompletion(const std::shared_ptr<DeviceFile>& file,
                        const std::shared_ptr<IoRequest>& request) {
  std::weak_ptr<DeviceFile> weakFile = file;
  std::weak_ptr<IoRequest> weakRequest = request;
  request->timer = ScheduleAt(Now() + request->timing.delayMs, [weakFile, weakRequest] {
    auto file = weakFile.lock();
    auto request = weakRequest.lock();
    if (!file || !request)
      return;
    request->timer = 0;
    Perform(*file, *request);
  });
}

// Moves a request that has just started, or a read whose data has just
// arrived, on towards completion as its timing says.
void Advance(const std::shared_ptr<DeviceFile>& file, const std::shared_ptr<IoRequest>& request) {
  bool waitsForData =
      request->kind == UsbRequest::kRead && (file->device == nullptr || !file->device->ReadReady());
  switch (request->timing.kind) {
    case IoTiming::Kind::kNever:
      return;
    case IoTiming::Kind::kAtOnce:
      if (request->kind == UsbRequest::kRead && EarlierReadPending(*file, *request))
        return;
      Perform(*file, *request);
      return;
    case IoTiming::Kind::kAfter:
      if (!waitsForData && request->timer == 0)
        ScheduleCompletion(file, request);
      return;
  }
}

// The checks every call makes; null when the call is refused (its error set).
std::shared_ptr<DeviceFile> CallableFile(HANDLE handle, LPOVERLAPPED overlapped, LPDWORD count) {
  auto file = FindDeviceFile(handle);
  if (file == nullptr) {
    RefuseCall(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((file->overlappedIo && overlapped == nullptr) ||
      (overlapped == nullptr && count == nullptr)) {
    RefuseCall(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return file;
}

// What the system does first in every call: the count reads 0, the record
// reads STATUS_PENDING.
void BeginCall(LPOVERLAPPED overlapped, LPDWORD count) {
  if (count != nullptr)
    *count = 0;
  MarkRecordPending(overlapped);
}

BOOL Issue(const std::shared_ptr<DeviceFile>& file, std::shared_ptr<IoRequest> request,
           LPDWORD count) {
  request->timing = file->device->Timing(request->kind, request->code);
  StartRequest(*file, request);
  bool empty = request->kind != UsbRequest::kControl && request->bufferBytes == 0;
  if (empty)
    CompleteRequest(*file, *request, ERROR_SUCCESS, 0);
  else
    Advance(file, request);
  return FinishCall(*file, request, count);
}

BOOL Transfer(UsbRequest kind, HANDLE handle, const void* buffer, DWORD bytes, LPDWORD count,
              LPOVERLAPPED overlapped) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  BeginCall(overlapped, count);
  if (auto error = (kind == UsbRequest::kRead ? kReadFile : kWriteFile).Fault())
    return FailInCall(overlapped, *error);
  auto file = CallableFile(handle, overlapped, count);
  if (file == nullptr)
    return FALSE;
  DWORD needed = kind == UsbRequest::kRead ? GENERIC_READ : GENERIC_WRITE;
  if ((file->access & needed) == 0)
    return RefuseCall(ERROR_ACCESS_DENIED);
  if (buffer == nullptr && bytes != 0)
    return RefuseCall(ERROR_NOACCESS);
  if (file->device == nullptr)
    return FailInCall(overlapped, ERROR_DEVICE_NOT_CONNECTED);
  auto request = std::make_shared<IoRequest>();
  request->kind = kind;
  request->overlapped = overlapped;
  request->bufferBytes = bytes;
  if (kind == UsbRequest::kRead)
    request->buffer = static_cast<uint8_t*>(const_cast<void*>(buffer));
  else
    request->source = static_cast<const uint8_t*>(buffer);
  return Issue(file, std::move(request), count);
}

}  // namespace

void ReportCancelled(const DeviceFile& file, std::optional<std::thread::id> issuer) {
  if (!DeviceTransfersObserved())
    return;
  for (const auto& request : file.pending) {
    if (issuer && request->issuer != *issuer)
      continue;
    DeviceTransfer transfer;
    transfer.kind = DeviceTransfer::Kind::kCancelled;
    transfer.device = file.path;
    transfer.code = request->code;
    transfer.error = ERROR_OPERATION_ABORTED;
    transfer.cancelledKind = TransferKind(request->kind);
    transfer.requested = request->bufferBytes;
    if (request->kind == UsbRequest::kWrite)
      transfer.sent.assign(request->source, request->source + request->bufferBytes);
    ReportDeviceTransfer(transfer);
  }
}

void UsbPrintDevice::NotifyReadable() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  for (auto& file : FilesOf(this)) {
    auto pending = file->pending;
    for (auto& request : pending) {
      if (request->kind != UsbRequest::kRead)
        continue;
      if (!ReadReady())
        return;
      Advance(file, request);
    }
  }
}

}  // namespace winsim

extern "C" BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD bytesRead,
                                LPOVERLAPPED overlapped) {
  winsim::LogCall("ReadFile", std::to_string(bytes));
  return winsim::Transfer(winsim::UsbRequest::kRead, file, buffer, bytes, bytesRead, overlapped);
}

extern "C" BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD bytesWritten,
                                 LPOVERLAPPED overlapped) {
  winsim::LogCall("WriteFile", std::to_string(bytes));
  return winsim::Transfer(winsim::UsbRequest::kWrite, file, buffer, bytes, bytesWritten,
                          overlapped);
}

extern "C" BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputBytes,
                                       LPVOID output, DWORD outputBytes, LPDWORD bytesReturned,
                                       LPOVERLAPPED overlapped) {
  using namespace winsim;
  LogCall("DeviceIoControl",
          HexValue(code) + "," + std::to_string(inputBytes) + "," + std::to_string(outputBytes));
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  BeginCall(overlapped, bytesReturned);
  if (auto error = kDeviceIoControl.Fault(HexValue(code)))
    return FailInCall(overlapped, *error);
  auto file = CallableFile(device, overlapped, bytesReturned);
  if (file == nullptr)
    return FALSE;
  if ((input == nullptr && inputBytes != 0) || (output == nullptr && outputBytes != 0))
    return RefuseCall(ERROR_NOACCESS);
  if (file->device == nullptr)
    return FailInCall(overlapped, ERROR_DEVICE_NOT_CONNECTED);
  if (!KnownCode(code))
    return FailInCall(overlapped, ERROR_INVALID_FUNCTION);
  bool vendor = code == kUsbIoctlVendorSet || code == kUsbIoctlVendorGet;
  if (vendor && inputBytes < 3)
    return FailInCall(overlapped, ERROR_INVALID_PARAMETER);
  auto request = std::make_shared<IoRequest>();
  request->kind = UsbRequest::kControl;
  request->overlapped = overlapped;
  request->code = code;
  const auto* in = static_cast<const uint8_t*>(input);
  if (inputBytes != 0)
    request->input.assign(in, in + inputBytes);
  request->buffer = static_cast<uint8_t*>(output);
  request->bufferBytes = outputBytes;
  return Issue(file, std::move(request), bytesReturned);
}
