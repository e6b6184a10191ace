/*
 * Simulates a USB printer that holds its own identity, status, reply queue, records and optional
 * protocol engine. Writes, vendor sets and soft resets coming from the class driver are recorded
 * first and then passed to the engine. Replies travel the other way: QueueReply adds them now or
 * by a timer, PushReply wakes waiting reads, and DeliverRead hands them out piece by piece, with
 * replyOffset_ marking how much of the front reply has gone. The public setters and queries take
 * the machine lock; PushReply and the driver-side methods do not take it themselves.
 */
#include "printer/virtual_printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "win32/clock.h"
#include "win32/sim_internal.h"

namespace simprinter {
namespace {
std::vector<std::shared_ptr<VirtualPrinter>>& Printers() {
  static std::vector<std::shared_ptr<VirtualPrinter>> printers;
  return printers;
}
// Releases the list's ownership at reset; until then unplugged printers are kept as well, so
// references to them stay valid.
winsim::ResetHook resetPrinters([] { Printers().clear(); });
}  // namespace

VirtualPrinter::VirtualPrinter(winsim::UsbPrinterInterface device)
    : interface_(std::move(device)) {}

void VirtualPrinter::Unplug() {
  std::scoped_lock guard(winsim::MachineLock());
  if (!plugged_)
    return;
  // The flag changes before the driver completes outstanding requests, so a nested Unplug finds
  // nothing left to do.
  plugged_ = false;
  winsim::DetachUsbPrintDevice(interface_.devicePath);
  winsim::RemoveUsbPrinterInterface(interface_.devicePath);
}

void VirtualPrinter::PlugIn() {
  std::scoped_lock guard(winsim::MachineLock());
  if (plugged_)
    return;
  plugged_ = true;
  // Throws if no shared_ptr owns the printer yet, so PlugIn cannot be used on a plain local
  // object.
  winsim::AttachUsbPrintDevice(interface_.devicePath, shared_from_this());
  winsim::AddUsbPrinterInterface(interface_);
}

bool VirtualPrinter::IsPlugged() const {
  std::scoped_lock guard(winsim::MachineLock());
  return plugged_;
}

uint64_t VirtualPrinter::Opens() const {
  // Counted by path in the driver, so a replacement printer at the same path continues its
  // predecessor's count.
  return winsim::UsbDeviceOpens(interface_.devicePath);
}

size_t VirtualPrinter::OpenFiles() const {
  std::scoped_lock guard(winsim::MachineLock());
  // While unplugged, the path may already belong to another printer, whose files must not be
  // counted here.
  return plugged_ ? winsim::UsbDeviceOpenFiles(interface_.devicePath) : 0;
}

void VirtualPrinter::SetDeviceId(std::string text) {
  std::scoped_lock guard(winsim::MachineLock());
  deviceId_ = std::move(text);
}

void VirtualPrinter::SetStatus(Bytes bytes) {
  std::scoped_lock guard(winsim::MachineLock());
  status_ = std::move(bytes);
}

void VirtualPrinter::SetVendorReply(uint8_t request, uint16_t value, Bytes reply) {
  std::scoped_lock guard(winsim::MachineLock());
  // A second reply for the same request and value replaces the first; it is not consumed when
  // read.
  vendorReplies_[{request, value}] = std::move(reply);
}

// Queues before notifying, so a woken read finds the reply. It takes no lock: QueueReply already
// holds it, and the clock holds it while advancing and running due timers.
void VirtualPrinter::PushReply(Bytes bytes) {
  replies_.push_back(std::move(bytes));
  NotifyReadable();
}

void VirtualPrinter::QueueReply(Bytes bytes, uint32_t delayMs) {
  std::scoped_lock guard(winsim::MachineLock());
  // Skips the timer, so the reply is readable without the clock moving. It also goes ahead of
  // delayed replies still pending, since order in the queue is order of arrival.
  if (delayMs == 0) {
    PushReply(std::move(bytes));
    return;
  }
  std::weak_ptr<VirtualPrinter> self = weak_from_this();
  // With the clock at 1000000 and a delay of 250, the reply arrives at 1000250. The lambda is
  // mutable so that it can move the captured bytes out, and the weak pointer turns it into a no-op
  // once the printer has gone.
  winsim::ScheduleAt(winsim::Now() + delayMs, [self, bytes = std::move(bytes)]() mutable {
    if (auto printer = self.lock())
      printer->PushReply(std::move(bytes));
  });
}

void VirtualPrinter::QueueReplyText(std::string_view text, uint32_t delayMs) {
  QueueReply(Bytes(text.begin(), text.end()), delayMs);
}

void VirtualPrinter::SetReplyChunkSize(size_t bytes) {
  std::scoped_lock guard(winsim::MachineLock());
  chunkSize_ = bytes;
}

size_t VirtualPrinter::QueuedReplies() const {
  std::scoped_lock guard(winsim::MachineLock());
  return replies_.size();
}

size_t VirtualPrinter::QueuedReplyBytes() const {
  std::scoped_lock guard(winsim::MachineLock());
  size_t total = 0;
  for (const auto& reply : replies_)
    total += reply.size();
  // Only the front reply can be partly read: replies of 10 and 5 bytes with 4 already taken leave
  // 11. With an empty queue the offset is 0, so this cannot underflow.
  return total - replyOffset_;
}

void VirtualPrinter::ClearReplies() {
  std::scoped_lock guard(winsim::MachineLock());
  replies_.clear();
  // Without this the next reply would start in its middle. Delayed replies whose timers are still
  // pending are not cancelled and arrive later.
  replyOffset_ = 0;
}

void VirtualPrinter::SetWriteTiming(IoTiming timing) {
  std::scoped_lock guard(winsim::MachineLock());
  writeTiming_ = timing;
}

void VirtualPrinter::SetReadTiming(IoTiming timing) {
  std::scoped_lock guard(winsim::MachineLock());
  readTiming_ = timing;
}

void VirtualPrinter::SetControlTiming(IoTiming timing) {
  std::scoped_lock guard(winsim::MachineLock());
  controlTiming_ = timing;
  // A general timing overrides what was set per code, so call this overload before the per-code
  // one.
  codeTimings_.clear();
}

void VirtualPrinter::SetControlTiming(DWORD code, IoTiming timing) {
  std::scoped_lock guard(winsim::MachineLock());
  codeTimings_[code] = timing;
}

void VirtualPrinter::FailControl(DWORD code, DWORD error) {
  std::scoped_lock guard(winsim::MachineLock());
  if (error == ERROR_SUCCESS)
    controlFailures_.erase(code);
  else
    controlFailures_[code] = error;
}

Bytes VirtualPrinter::Received() const {
  std::scoped_lock guard(winsim::MachineLock());
  return received_;
}

std::string VirtualPrinter::ReceivedText() const {
  std::scoped_lock guard(winsim::MachineLock());
  return std::string(received_.begin(), received_.end());
}

std::vector<Bytes> VirtualPrinter::Writes() const {
  std::scoped_lock guard(winsim::MachineLock());
  return writes_;
}

std::vector<Bytes> VirtualPrinter::VendorSets() const {
  std::scoped_lock guard(winsim::MachineLock());
  return vendorSets_;
}

uint32_t VirtualPrinter::SoftResets() const {
  std::scoped_lock guard(winsim::MachineLock());
  return softResets_;
}

uint32_t VirtualPrinter::ControlRequests(DWORD code) const {
  std::scoped_lock guard(winsim::MachineLock());
  auto it = controlRequests_.find(code);
  return it == controlRequests_.end() ? 0 : it->second;
}

void VirtualPrinter::ClearRecords() {
  // Only records are cleared; queued replies, timings, injected failures and the engine stay.
  std::scoped_lock guard(winsim::MachineLock());
  received_.clear();
  writes_.clear();
  vendorSets_.clear();
  softResets_ = 0;
  controlRequests_.clear();
}

void VirtualPrinter::SetProtocol(std::shared_ptr<PrinterProtocol> protocol) {
  std::scoped_lock guard(winsim::MachineLock());
  protocol_ = std::move(protocol);
}

IoTiming VirtualPrinter::Timing(winsim::UsbRequest request, DWORD code) {
  switch (request) {
    case winsim::UsbRequest::kRead:
      return readTiming_;
    case winsim::UsbRequest::kWrite:
      return writeTiming_;
    case winsim::UsbRequest::kControl:
      break;
  }
  // Reached for control requests alone; reads and writes ignore the code.
  auto it = codeTimings_.find(code);
  return it == codeTimings_.end() ? controlTiming_ : it->second;
}

void VirtualPrinter::TakeWrite(const uint8_t* data, size_t bytes) {
  // The bytes are kept twice: joined into one stream, and as one entry per write so that
  // boundaries can be checked. An empty write adds only an empty entry.
  received_.insert(received_.end(), data, data + bytes);
  writes_.emplace_back(data, data + bytes);
  // The engine may replace itself while it runs.
  if (auto protocol = protocol_)
    protocol->OnWrite(*this, data, bytes);
}

bool VirtualPrinter::ReadReady() {
  // An empty reply also counts as ready: it completes a read with 0 bytes and is then removed.
  return !replies_.empty();
}

size_t VirtualPrinter::DeliverRead(uint8_t* buffer, size_t capacity) {
  if (replies_.empty())
    return 0;
  const Bytes& reply = replies_.front();
  size_t count = std::min(reply.size() - replyOffset_, capacity);
  // Stops each read at the next chunk boundary within the reply, and 0 means no chunks. A 10-byte
  // reply with chunk size 4, read with capacity 3, comes out as 3, 1, 3, 1 and 2 bytes.
  if (chunkSize_ != 0)
    count = std::min(count, chunkSize_ - replyOffset_ % chunkSize_);
  // An empty reply may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (count != 0)
    std::memcpy(buffer, reply.data() + replyOffset_, count);
  replyOffset_ += count;
  // A read never spans two replies. The pop ends the life of `reply`, so it must not be used
  // below.
  if (replyOffset_ == reply.size()) {
    replies_.pop_front();
    replyOffset_ = 0;
  }
  return count;
}

winsim::ControlAnswer VirtualPrinter::Control(DWORD code, const Bytes& input) {
  ++controlRequests_[code];
  // Checked after counting but before any effect, so a failed request is counted yet reaches
  // neither the other records nor the engine.
  auto failure = controlFailures_.find(code);
  if (failure != controlFailures_.end())
    return {failure->second, {}};
  // This copy keeps the engine alive if its callback installs another one through SetProtocol.
  auto protocol = protocol_;
  switch (code) {
    case winsim::kUsbIoctlDeviceId:
      return {ERROR_SUCCESS, Bytes(deviceId_.begin(), deviceId_.end())};
    case winsim::kUsbIoctlStatus:
      return {ERROR_SUCCESS, status_};
    case winsim::kUsbIoctlVendorSet:
      vendorSets_.push_back(input);
      if (protocol)
        protocol->OnVendorSet(*this, input);
      return {};
    case winsim::kUsbIoctlVendorGet: {
      if (input.size() < 3)
        return {ERROR_INVALID_PARAMETER, {}};
      // The value is sent high byte first: input 05 01 00 looks up request 5, value 0x0100. Bytes
      // after the third are ignored.
      auto reply = vendorReplies_.find({input[0], static_cast<uint16_t>(input[1] << 8 | input[2])});
      if (reply == vendorReplies_.end())
        return {ERROR_GEN_FAILURE, {}};
      return {ERROR_SUCCESS, reply->second};
    }
    case winsim::kUsbIoctlSoftReset:
      ++softResets_;
      if (protocol)
        protocol->OnSoftReset(*this);
      return {};
    default:
      return {ERROR_INVALID_FUNCTION, {}};
  }
}

std::string DefaultUsbDevicePath(uint32_t port) {
  char path[128];
  std::snprintf(path, sizeof path,
                "\\\\?\\usb#vid_fff0&pid_0001#sim%04u#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
                static_cast<unsigned>(port));
  return path;
}

VirtualPrinter& AttachUsbPrinter(uint32_t port, std::string devicePath) {
  winsim::UsbPrinterInterface device;
  device.devicePath = devicePath.empty() ? DefaultUsbDevicePath(port) : std::move(devicePath);
  device.portNumber = port;
  device.vidPid = "VID_FFF0&PID_0001";
  device.baseName = "USB";
  return AttachUsbPrinter(device);
}

VirtualPrinter& AttachUsbPrinter(const winsim::UsbPrinterInterface& device) {
  std::scoped_lock guard(winsim::MachineLock());
  // Runs before the new printer is listed, so it cannot unplug itself. The lock is held
  // throughout, so other threads that take it never see the path between owners.
  for (auto& printer : Printers())
    if (printer->DevicePath() == device.devicePath)
      printer->Unplug();
  auto printer = std::make_shared<VirtualPrinter>(device);
  Printers().push_back(printer);
  printer->PlugIn();
  return *printer;
}

}  // namespace simprinter
