/*
 * Holds a virtual printer's answers and records under the host's lock. A write goes through
 * TakeWrite to the protocol engine, which can answer through the Queue methods; these end in
 * Schedule, which files the reply with a due time and tells the host when it can be read.
 * ReadReady and DeliverRead first promote replies that have fallen due, then look at the readable
 * ones. Engine callbacks run with the lock held and call back into the core, so the lock has to be
 * re-entrant.
 */
#include "printer/core/printer_core.h"

#include <algorithm>

#include "printer/core/bounded_records.h"

namespace simprinter {

PrinterCore::PrinterCore(PrinterHost& host) : host_(host) {}

// The engine is shared and may outlive the core; clearing its host_ keeps it from using a host
// that may be gone by then.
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

// Takes no lock, so callers must hold it. It is const because the const queries need it as well,
// which is why replies_ is mutable.
void PrinterCore::PromoteDueReplies() const {
  replies_.Promote(host_.NowMs());
}

void PrinterCore::Schedule(Bytes bytes, uint32_t delayMs, std::vector<size_t> cuts, bool joins) {
  // What fell due before now is read before this reply.
  PromoteDueReplies();
  uint64_t now = host_.NowMs();
  uint64_t due = now + delayMs;
  if (roughOn_) {
    // A later answer may draw a shorter delay but must not overtake an earlier one. With one due
    // at 150, a reply queued at 110 with a delay of 10 moves from 120 to 150.
    due = std::max(due, lastDue_);
    lastDue_ = due;
  }
  replies_.Push(std::move(bytes), due, std::move(cuts), joins);
  // Promoting before the host is told means a woken reader finds the reply ready.
  if (due == now) {
    PromoteDueReplies();
    host_.RepliesReadable();
  } else {
    host_.WakeAt(due);
  }
}

void PrinterCore::QueueReply(Bytes bytes, uint32_t delayMs) {
  HostLock guard(host_);
  if (!roughOn_) {
    Schedule(std::move(bytes), delayMs, {}, false);
    return;
  }
  static constexpr char kDocumentStart[] = "<?xml";
  // The size test must come first, since the comparison reads five bytes. An empty reply counts as
  // ZUZA.
  const bool document =
      bytes.size() >= 5 && std::equal(bytes.begin(), bytes.begin() + 5, kDocumentStart);
  QueueAnswer(std::move(bytes), document ? AnswerKind::kIvec : AnswerKind::kZuza, delayMs);
}

void PrinterCore::QueueAnswer(Bytes bytes, AnswerKind kind, uint32_t delayMs) {
  HostLock guard(host_);
  if (!roughOn_) {
    Schedule(std::move(bytes), delayMs, {}, false);
    return;
  }
  // The draws from here on share one seeded sequence, so adding, removing or reordering one
  // changes what the same seed produces for later replies.
  delayMs += dice_.Draw(rough_.Of(kind));
  Bytes trail;
  if (kind == AnswerKind::kIvec && !bytes.empty() && dice_.Chance(rough_.trailPercent))
    trail = TrailingBytes(dice_);
  const bool trailAlone = !trail.empty() && dice_.Chance(rough_.trailAlonePercent);
  if (!trail.empty() && !trailAlone)
    bytes.insert(bytes.end(), trail.begin(), trail.end());
  // Cuts are drawn for the final length, so one may also fall inside a trail joined to the reply.
  std::vector<size_t> cuts;
  if (dice_.Chance(rough_.splitPercent))
    cuts = dice_.Cuts(bytes.size());
  const bool joins = dice_.Chance(rough_.joinPercent);
  Schedule(std::move(bytes), delayMs, std::move(cuts), joins);
  // Scheduled after the reply with the same delay; lastDue_ keeps the trail from falling due
  // before it.
  if (trailAlone)
    Schedule(std::move(trail), delayMs, {}, dice_.Chance(rough_.joinPercent));
}

void PrinterCore::SetRoughWorld(const RoughWorld& rough) {
  HostLock guard(host_);
  rough_ = rough;
  // Replies already queued keep their due times; resetting lastDue_ below means new ones are not
  // held back behind them.
  roughOn_ = rough.Any();
  dice_ = RoughDice(rough.seed);
  lastDue_ = 0;
}

RoughWorld PrinterCore::Rough() const {
  HostLock guard(host_);
  return rough_;
}

// A polite world draws nothing here, whereas DrawChance and DrawUpTo draw without looking at
// roughOn_.
uint32_t PrinterCore::DrawLatency(AnswerKind kind) {
  HostLock guard(host_);
  return roughOn_ ? dice_.Draw(rough_.Of(kind)) : 0;
}

bool PrinterCore::DrawChance(uint32_t percent) {
  HostLock guard(host_);
  return dice_.Chance(percent);
}

uint32_t PrinterCore::DrawUpTo(uint32_t bound) {
  HostLock guard(host_);
  return dice_.UpTo(bound);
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
  // Otherwise the next reply in the rough world could wait for the due time of one just dropped.
  lastDue_ = 0;
}

void PrinterCore::SetProtocol(std::shared_ptr<PrinterProtocol> protocol) {
  HostLock guard(host_);
  // The old engine is detached before the new one is attached, so setting the same engine again
  // leaves it attached.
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
    // Passing 16 MiB cuts this down to the newest 8 MiB, so Received may then begin in the middle
    // of a write. Writes are trimmed on their own count: 65537 records become 32768.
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

// A result of 0 can be an empty reply being read, so ReadReady is what tells whether there was
// anything to read.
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
  // A plain counter does not grow in memory, so it runs even when no records are kept.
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

// An empty reply that was set comes back as empty Bytes, distinct from nullopt for a pair that was
// not set. The value is part of the key, so each request and value pair needs its own entry.
std::optional<Bytes> PrinterCore::VendorReply(uint8_t request, uint16_t value) const {
  HostLock guard(host_);
  auto reply = vendorReplies_.find({request, value});
  if (reply == vendorReplies_.end())
    return std::nullopt;
  return reply->second;
}

uint64_t PrinterCore::NextReplyDue() const {
  HostLock guard(host_);
  // Promoting first keeps a reply that is already readable from being reported as still to come.
  PromoteDueReplies();
  return replies_.NextDue();
}

}  // namespace simprinter
