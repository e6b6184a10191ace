/*
 * Puts printer cores behind the simulated USB printer class driver and keeps the attached ones
 * alive in a list until the machine is reset. The driver asks Timing how long a request takes,
 * then reaches the core through TakeWrite, ReadReady, DeliverRead and Control. In the other
 * direction the core reports readable or scheduled replies through RepliesReadable and WakeAt,
 * which notify waiting reads. Settings, counters and the plugged state are shared under the
 * machine lock.
 */
#include "printer/usb_printer.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "win32/clock.h"
#include "win32/sim_internal.h"

namespace simprinter {
namespace {
// Built on first use, so it does not depend on the order in which static objects are initialised.
std::vector<std::shared_ptr<UsbPrinter>>& Printers() {
  static std::vector<std::shared_ptr<UsbPrinter>> printers;
  return printers;
}
// Drops the list's ownership; a printer nobody else holds is destroyed here, ending the references
// AttachUsbPrinter gave out.
winsim::ResetHook resetPrinters([] { Printers().clear(); });
}  // namespace

// MachineHost is the first base and so already constructed when the core receives it as its host.
UsbPrinter::UsbPrinter(winsim::UsbPrinterInterface device)
    : PrinterCore(static_cast<MachineHost&>(*this)), interface_(std::move(device)) {}

// The engine must not reach back into a printer that is going.
UsbPrinter::~UsbPrinter() {
  // Done in the destructor body, while the host and core bases still exist.
  SetProtocol(nullptr);
}

void UsbPrinter::Unplug() {
  std::scoped_lock guard(winsim::MachineLock());
  if (!plugged_)
    return;
  plugged_ = false;
  winsim::DetachUsbPrintDevice(interface_.devicePath);
  winsim::SetUsbPrinterInterfacePresent(interface_.devicePath, false);
}

void UsbPrinter::PlugIn() {
  std::scoped_lock guard(winsim::MachineLock());
  if (plugged_)
    return;
  plugged_ = true;
  // shared_from_this needs an existing shared owner, so a printer cannot plug itself in from its
  // constructor; AttachUsbPrinter creates it first and then calls PlugIn.
  winsim::AttachUsbPrintDevice(interface_.devicePath, shared_from_this());
  // An interface listed earlier is only marked present again; it is added when there is none to
  // mark.
  if (!winsim::SetUsbPrinterInterfacePresent(interface_.devicePath, true))
    winsim::AddUsbPrinterInterface(interface_);
}

bool UsbPrinter::IsPlugged() const {
  std::scoped_lock guard(winsim::MachineLock());
  return plugged_;
}

uint64_t UsbPrinter::Opens() const {
  return winsim::UsbDeviceOpens(interface_.devicePath);
}

size_t UsbPrinter::OpenFiles() const {
  std::scoped_lock guard(winsim::MachineLock());
  // Files are counted by path, so an unplugged printer answers 0 rather than the files of a
  // successor at the same path.
  return plugged_ ? winsim::UsbDeviceOpenFiles(interface_.devicePath) : 0;
}

void UsbPrinter::SetWriteTiming(IoTiming timing) {
  std::scoped_lock guard(winsim::MachineLock());
  writeTiming_ = timing;
}

void UsbPrinter::SetReadTiming(IoTiming timing) {
  std::scoped_lock guard(winsim::MachineLock());
  readTiming_ = timing;
}

void UsbPrinter::SetControlTiming(IoTiming timing) {
  std::scoped_lock guard(winsim::MachineLock());
  controlTiming_ = timing;
  // The general timing discards the single-code ones, so a test sets it first and the exceptions
  // afterwards.
  codeTimings_.clear();
}

void UsbPrinter::SetControlTiming(DWORD code, IoTiming timing) {
  std::scoped_lock guard(winsim::MachineLock());
  codeTimings_[code] = timing;
}

void UsbPrinter::FailControl(DWORD code, DWORD error) {
  std::scoped_lock guard(winsim::MachineLock());
  if (error == ERROR_SUCCESS)
    controlFailures_.erase(code);
  else
    controlFailures_[code] = error;
}

uint32_t UsbPrinter::ControlRequests(DWORD code) const {
  std::scoped_lock guard(winsim::MachineLock());
  auto it = controlRequests_.find(code);
  return it == controlRequests_.end() ? 0 : it->second;
}

void UsbPrinter::ClearRecords() {
  std::scoped_lock guard(winsim::MachineLock());
  // Only records go; timings and control failures that were set stay in force.
  PrinterCore::ClearRecords();
  controlRequests_.clear();
}

// For control requests a timing set for the code wins, then the drawn device ID latency, then the
// general timing. The code plays no part for reads and writes.
IoTiming UsbPrinter::Timing(winsim::UsbRequest request, DWORD code) {
  switch (request) {
    case winsim::UsbRequest::kRead:
      return readTiming_;
    case winsim::UsbRequest::kWrite:
      return writeTiming_;
    case winsim::UsbRequest::kControl:
      break;
  }
  auto it = codeTimings_.find(code);
  if (it != codeTimings_.end())
    return it->second;
  // A rough printer takes its time over the device ID.
  if (code == winsim::kUsbIoctlDeviceId && controlTiming_.kind == IoTiming::Kind::kAtOnce) {
    if (uint32_t late = DrawLatency(AnswerKind::kDeviceId))
      return IoTiming::After(late);
  }
  return controlTiming_;
}

void UsbPrinter::TakeWrite(const uint8_t* data, size_t bytes) {
  // The qualified name selects the core's member; a plain call would enter this override again.
  // The two forwards below do the same.
  PrinterCore::TakeWrite(data, bytes);
}

bool UsbPrinter::ReadReady() {
  return PrinterCore::ReadReady();
}

size_t UsbPrinter::DeliverRead(uint8_t* buffer, size_t capacity) {
  return PrinterCore::DeliverRead(buffer, capacity);
}

winsim::ControlAnswer UsbPrinter::Control(DWORD code, const Bytes& input) {
  // Counted before anything can fail, so refused and unknown codes count too.
  ++controlRequests_[code];
  // A set failure ends the request before the switch, so a failed vendor set or soft reset never
  // reaches the core.
  auto failure = controlFailures_.find(code);
  if (failure != controlFailures_.end())
    return {failure->second, {}};
  switch (code) {
    case winsim::kUsbIoctlDeviceId: {
      std::string id = DeviceId();
      return {ERROR_SUCCESS, Bytes(id.begin(), id.end())};
    }
    case winsim::kUsbIoctlStatus:
      return {ERROR_SUCCESS, Status()};
    case winsim::kUsbIoctlVendorSet:
      TakeVendorSet(input);
      return {};
    case winsim::kUsbIoctlVendorGet: {
      if (input.size() < 3)
        return {ERROR_INVALID_PARAMETER, {}};
      // Input is the request, then the value with its high byte first: 0x12, 0x34 gives 0x1234.
      // The size check above keeps these three reads in range.
      auto reply = VendorReply(input[0], static_cast<uint16_t>(input[1] << 8 | input[2]));
      // A request the printer has no answer for stalls the pipe.
      if (!reply)
        return {ERROR_GEN_FAILURE, {}};
      return {ERROR_SUCCESS, *reply};
    }
    case winsim::kUsbIoctlSoftReset:
      TakeSoftReset();
      return {};
    default:
      return {ERROR_INVALID_FUNCTION, {}};
  }
}

void UsbPrinter::RepliesReadable() {
  NotifyReadable();
}

void UsbPrinter::WakeAt(uint64_t dueMs) {
  // A weak reference, so a pending wake-up neither keeps a removed printer alive nor touches a
  // destroyed one.
  std::weak_ptr<UsbPrinter> self = weak_from_this();
  winsim::ScheduleAt(dueMs, [self] {
    if (auto printer = self.lock())
      printer->NotifyReadable();
  });
}

std::string DefaultUsbDevicePath(uint32_t port) {
  char path[128];
  // Port 7 gives "sim0007"; a port above 9999 simply takes more digits.
  std::snprintf(path, sizeof path,
                "\\\\?\\usb#vid_fff0&pid_0001#sim%04u#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
                static_cast<unsigned>(port));
  return path;
}

UsbPrinter& AttachUsbPrinter(uint32_t port, std::string devicePath) {
  winsim::UsbPrinterInterface device;
  device.devicePath = devicePath.empty() ? DefaultUsbDevicePath(port) : std::move(devicePath);
  device.portNumber = port;
  device.vidPid = "VID_FFF0&PID_0001";
  device.baseName = "USB";
  return AttachUsbPrinter(device);
}

UsbPrinter& AttachUsbPrinter(const winsim::UsbPrinterInterface& device) {
  // Held over the whole exchange and taken again inside Unplug and PlugIn, which is why the
  // machine lock has to be recursive.
  std::scoped_lock guard(winsim::MachineLock());
  // A displaced printer is unplugged but stays in the list, so references to it remain valid until
  // the reset. For one already unplugged the call does nothing.
  for (auto& printer : Printers())
    if (printer->DevicePath() == device.devicePath)
      printer->Unplug();
  auto printer = std::make_shared<UsbPrinter>(device);
  Printers().push_back(printer);
  printer->PlugIn();
  return *printer;
}

}  // namespace simprinter
