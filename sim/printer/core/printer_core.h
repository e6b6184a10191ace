// The virtual printer without a transport: what it is, what it answers,
// what reached it, and how it misbehaves.
//
// A printer core holds the device ID, the port status, the replies of
// vendor get requests, a queue of reply bytes for the host to read, one
// protocol engine (PrinterProtocol: ZUZA, IVEC, a script) and the record of
// everything that reached it. It is plain C++ on the standard library and
// builds for any target, Windows DLLs with MinGW included.
//
// A transport attachment puts it behind a transport. It gives the core a
// PrinterHost (clock, lock, reader wake-up) and turns the transport's
// requests into the calls under "the transport's side" below:
//
//   write of n bytes      -> TakeWrite(data, n)       (the engine may queue replies)
//   read of up to n bytes -> ReadReady() to see whether one would complete,
//                            then DeliverRead(buffer, n), the count it returns
//   device ID             -> DeviceId()               (text, no IEEE 1284 length prefix)
//   port status           -> Status()
//   soft reset            -> TakeSoftReset()
//   vendor set / get      -> TakeVendorSet(input) / VendorReply(request, value)
//
// A reply queued for later (QueueReply with a delay) is announced with
// PrinterHost::WakeAt; one readable at once with PrinterHost::RepliesReadable.
// How long a read waits when nothing is readable, and how a transport fails,
// belong to the attachment.
//
// Every member takes the host's lock, so tests may configure a printer while
// a transport uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "printer/core/printer_host.h"
#include "printer/core/printer_protocol.h"
#include "printer/core/reply_queue.h"
#include "printer/core/rough_world.h"

namespace simprinter {

inline constexpr uint8_t kStatusSelectedNoError = 0x18;  // LPT status: selected, no error
inline constexpr const char* kDefaultDeviceId =
    "MFG:Talvo;CMD:ZUZA;MDL:Virtual Printer;CLS:PRINTER;DES:Virtual Printer;";
// The vendor set request that resets the printer the way a soft reset does.
inline constexpr uint8_t kVendorResetRequest = 0x71;

class PrinterCore {
 public:
  // `host` must outlive the core.
  explicit PrinterCore(PrinterHost& host);
  virtual ~PrinterCore();
  PrinterCore(const PrinterCore&) = delete;
  PrinterCore& operator=(const PrinterCore&) = delete;

  // ---- what it answers
  void SetDeviceId(std::string text);
  void SetStatus(Bytes bytes);  // default: one byte, kStatusSelectedNoError
  // The reply of a vendor get request; one without a reply stalls.
  void SetVendorReply(uint8_t request, uint16_t value, Bytes reply);

  // ---- replies to reads
  // Queues one reply, now or `delayMs` milliseconds from now on the host's
  // clock. In a polite world a read never gets bytes of two replies; an
  // empty reply gives one read of 0 bytes. In the rough world the reply is
  // one of its kind (an IVEC document when it begins "<?xml", else a ZUZA
  // reply) and comes as the switchboard says.
  void QueueReply(Bytes bytes, uint32_t delayMs = 0);
  void QueueReplyText(std::string_view text, uint32_t delayMs = 0);
  void QueueAnswer(Bytes bytes, AnswerKind kind, uint32_t delayMs = 0);

  // ---- the rough world's switchboard (off by default); setting it starts
  // its seeded sequence afresh
  void SetRoughWorld(const RoughWorld& rough);
  RoughWorld Rough() const;
  // The latency of one answer of `kind` that is no queued reply (the device
  // ID); 0 in a polite world.
  uint32_t DrawLatency(AnswerKind kind);
  // One chance of `percent` drawn from the printer's sequence, for the
  // switches its transport applies (a short write, a busy monitor).
  bool DrawChance(uint32_t percent);
  uint32_t DrawUpTo(uint32_t bound);
  // The printer sends each reply in chunks of this many bytes (the last one
  // shorter); a read gets the rest of the current chunk, as far as its size
  // allows, and never bytes of two chunks. 0 (the default): one chunk.
  void SetReplyChunkSize(size_t bytes);
  size_t QueuedReplies() const;     // readable now
  size_t QueuedReplyBytes() const;  // readable now, less what was read
  size_t ScheduledReplies() const;  // queued for later
  void ClearReplies();              // readable and scheduled ones

  // ---- the protocol engine (none by default: writes are only recorded)
  void SetProtocol(std::shared_ptr<PrinterProtocol> protocol);
  std::shared_ptr<PrinterProtocol> Protocol() const;

  // ---- what reached it
  Bytes Received() const;                 // every byte written, in order
  std::string ReceivedText() const;       // the same, as text
  std::vector<Bytes> Writes() const;      // one record per write
  std::vector<Bytes> VendorSets() const;  // the input of each vendor set request taken
  uint32_t SoftResets() const;            // vendor reset requests not included
  // Forgets writes, vendor sets and resets; an attachment adds its own records.
  void ClearRecords();
  // Whether the records above (and the engines' logs) are kept: yes by
  // default, within the bounds of bounded_records.h. A machine nobody reads
  // back (the tool's) keeps none.
  void KeepRecords(bool keep);
  bool KeepsRecords() const;

  // ---- the transport's side
  void TakeWrite(const uint8_t* data, size_t bytes);
  bool ReadReady();
  size_t DeliverRead(uint8_t* buffer, size_t capacity);
  std::string DeviceId() const;
  Bytes Status() const;
  void TakeSoftReset();
  void TakeVendorSet(const Bytes& input);  // request, value high, value low, data
  std::optional<Bytes> VendorReply(uint8_t request, uint16_t value) const;
  // When the next queued-for-later reply becomes readable; UINT64_MAX for none.
  uint64_t NextReplyDue() const;

  PrinterHost& Host() const { return host_; }

 private:
  void PromoteDueReplies() const;
  void Schedule(Bytes bytes, uint32_t delayMs, std::vector<size_t> cuts, bool joins);

  PrinterHost& host_;
  std::string deviceId_ = kDefaultDeviceId;
  Bytes status_{kStatusSelectedNoError};
  std::map<std::pair<uint8_t, uint16_t>, Bytes> vendorReplies_;
  mutable ReplyQueue replies_;
  std::shared_ptr<PrinterProtocol> protocol_;
  Bytes received_;
  std::vector<Bytes> writes_;
  std::vector<Bytes> vendorSets_;
  uint32_t softResets_ = 0;
  bool keepRecords_ = true;
  RoughWorld rough_;
  bool roughOn_ = false;
  RoughDice dice_;
  uint64_t lastDue_ = 0;  // in the rough world answers keep the order of their requests
};

}  // namespace simprinter
