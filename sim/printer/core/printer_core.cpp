#include "printer/core/printer_core.h"

#include "printer/core/bounded_records.h"

namespace simprinter {

PrinterCore::PrinterCore(PrinterHost& host) : host_(host) {}

PrinterCore::~PrinterCore() {
  if (protocol_)
    protocol_->host_ = nullptr;
}

void PrinterCore::SetDeviceId(std::string text) {
  HostLock guard(host_);
  deviceId_ = std::move(text);
}

void PrinterCore::SetStatus(Bytes bytes) {
  HostLock guard(host_);
  status_ = std::move(bytes);
}

void PrinterCore::SetVendorReply(uint8_t request, uint16_t value, Bytes reply) {
  HostLock guard(host_);
  vendorReplies_[{request, value}] = std::move(reply);
}

void PrinterCore::PromoteDueReplies() const {
  replies_.Promote(host_.NowMs());
}

void PrinterCore::QueueReply(Bytes bytes, uint32_t delayMs) {
  HostLock guard(host_);
  // What fell due before now is read before this reply.
  PromoteDueReplies();
  uint64_t now = host_.NowMs();
  replies_.Push(std::move(bytes), now + delayMs);
  if (delayMs == 0) {
    PromoteDueReplies();
    host_.RepliesReadable();
  } else {
    host_.WakeAt(now + delayMs);
  }
}

void PrinterCore::QueueReplyText(std::string_view text, uint32_t delayMs) {
  QueueReply(Bytes(text.begin(), text.end()), delayMs);
}

void PrinterCore::SetReplyChunkSize(size_t bytes) {
  HostLock guard(host_);
  replies_.SetChunkSize(bytes);
}

size_t PrinterCore::QueuedReplies() const {
  HostLock guard(host_);
  PromoteDueReplies();
  return replies_.ReadableReplies();
}

size_t PrinterCore::QueuedReplyBytes() const {
  HostLock guard(host_);
  PromoteDueReplies();
  return replies_.ReadableBytes();
}

size_t PrinterCore::ScheduledReplies() const {
  HostLock guard(host_);
  PromoteDueReplies();
  return replies_.ScheduledReplies();
}

void PrinterCore::ClearReplies() {
  HostLock guard(host_);
  replies_.Clear();
}

void PrinterCore::SetProtocol(std::shared_ptr<PrinterProtocol> protocol) {
  HostLock guard(host_);
  if (protocol_)
    protocol_->host_ = nullptr;
  protocol_ = std::move(protocol);
  if (protocol_)
    protocol_->host_ = &host_;
}

std::shared_ptr<PrinterProtocol> PrinterCore::Protocol() const {
  HostLock guard(host_);
  return protocol_;
}

Bytes PrinterCore::Received() const {
  HostLock guard(host_);
  return received_;
}

std::string PrinterCore::ReceivedText() const {
  HostLock guard(host_);
  return std::string(received_.begin(), received_.end());
}

std::vector<Bytes> PrinterCore::Writes() const {
  HostLock guard(host_);
  return writes_;
}

std::vector<Bytes> PrinterCore::VendorSets() const {
  HostLock guard(host_);
  return vendorSets_;
}

uint32_t PrinterCore::SoftResets() const {
  HostLock guard(host_);
  return softResets_;
}

void PrinterCore::ClearRecords() {
  HostLock guard(host_);
  received_.clear();
  writes_.clear();
  vendorSets_.clear();
  softResets_ = 0;
}

void PrinterCore::KeepRecords(bool keep) {
  HostLock guard(host_);
  keepRecords_ = keep;
  if (!keep)
    ClearRecords();
}

bool PrinterCore::KeepsRecords() const {
  HostLock guard(host_);
  return keepRecords_;
}

void PrinterCore::TakeWrite(const uint8_t* data, size_t bytes) {
  HostLock guard(host_);
  if (keepRecords_) {
    received_.insert(received_.end(), data, data + bytes);
    KeepNewest(received_, kMaxRecordedBytes);
    writes_.emplace_back(data, data + bytes);
    KeepNewest(writes_, kMaxRecordedWrites);
  }
  // The engine may replace itself while it runs.
  if (auto protocol = protocol_)
    protocol->OnWrite(*this, data, bytes);
}

bool PrinterCore::ReadReady() {
  HostLock guard(host_);
  PromoteDueReplies();
  return replies_.Readable();
}

size_t PrinterCore::DeliverRead(uint8_t* buffer, size_t capacity) {
  HostLock guard(host_);
  PromoteDueReplies();
  return replies_.Deliver(buffer, capacity);
}

std::string PrinterCore::DeviceId() const {
  HostLock guard(host_);
  return deviceId_;
}

Bytes PrinterCore::Status() const {
  HostLock guard(host_);
  return status_;
}

void PrinterCore::TakeSoftReset() {
  HostLock guard(host_);
  ++softResets_;
  if (auto protocol = protocol_)
    protocol->OnSoftReset(*this);
}

void PrinterCore::TakeVendorSet(const Bytes& input) {
  HostLock guard(host_);
  if (keepRecords_) {
    vendorSets_.push_back(input);
    KeepNewest(vendorSets_, kMaxRecordedWrites);
  }
  if (auto protocol = protocol_)
    protocol->OnVendorSet(*this, input);
}

std::optional<Bytes> PrinterCore::VendorReply(uint8_t request, uint16_t value) const {
  HostLock guard(host_);
  auto reply = vendorReplies_.find({request, value});
  if (reply == vendorReplies_.end())
    return std::nullopt;
  return reply->second;
}

uint64_t PrinterCore::NextReplyDue() const {
  HostLock guard(host_);
  PromoteDueReplies();
  return replies_.NextDue();
}

}  // namespace simprinter
