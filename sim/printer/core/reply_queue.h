// The bytes a printer holds for the host to read, reply by reply.
//
// A reply is read in one or more reads; a read stops at the end of a reply
// unless the next one is readable and was pushed to join it (the rough
// world's joined replies), and stops at each of a reply's cuts. A reply of
// zero bytes gives exactly one read of 0 bytes and is never joined. A reply
// may be scheduled for a later time; it joins the readable replies when the
// clock reaches that time, behind whatever became readable before.
// Not locked: the printer core that owns it serialises every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace simprinter {

using Bytes = std::vector<uint8_t>;

class ReplyQueue {
 public:
  // Readable from `dueMs` on. Replies due at the same time keep their order.
  // A read stops at each offset of `cuts` (ascending); with `joinsPrevious`
  // a read that ends the reply before runs on into this one.
  void Push(Bytes bytes, uint64_t dueMs, std::vector<size_t> cuts = {}, bool joinsPrevious = false);
  // Makes every reply due by `nowMs` readable; true when any became so.
  bool Promote(uint64_t nowMs);

  // Whether a read gets something now (a zero-length reply counts).
  bool Readable() const { return !ready_.empty(); }
  // One read of at most `capacity` bytes of the current reply (and of its
  // current chunk when a chunk size is set).
  size_t Deliver(uint8_t* buffer, size_t capacity);

  // The printer sends each reply in chunks of this many bytes (the last one
  // shorter); 0, the default, sends it as one chunk.
  void SetChunkSize(size_t bytes) { chunkSize_ = bytes; }

  size_t ReadableReplies() const { return ready_.size(); }
  size_t ReadableBytes() const;
  size_t ScheduledReplies() const { return scheduled_.size(); }
  // The time the next scheduled reply is due, or UINT64_MAX for none.
  uint64_t NextDue() const;
  // Forgets every reply, readable or scheduled.
  void Clear();

 private:
  struct Reply {
    Bytes bytes;
    std::vector<size_t> cuts;
    bool joinsPrevious = false;
  };
  // One read's worth of the front reply from offset_ on, at most `capacity`.
  size_t PieceLimit(const Reply& reply, size_t capacity) const;

  std::deque<Reply> ready_;
  size_t offset_ = 0;                         // bytes of ready_.front() already read
  std::multimap<uint64_t, Reply> scheduled_;  // by due time, in order of queueing
  size_t chunkSize_ = 0;
};

}  // namespace simprinter
