/*
 * Replies wait in scheduled_, ordered by due time, until Promote moves them to ready_, whose front
 * Deliver consumes read by read. offset_ is the position in that front reply, and goes back to 0
 * when the reply is popped or the queue is cleared. Deliver looks only at ready_, so due replies
 * must be promoted first.
 */
#include "printer/core/reply_queue.h"

#include <algorithm>
#include <cstring>

namespace simprinter {

void ReplyQueue::Push(Bytes bytes, uint64_t dueMs, std::vector<size_t> cuts, bool joinsPrevious) {
  scheduled_.emplace(dueMs, Reply{std::move(bytes), std::move(cuts), joinsPrevious});
}

bool ReplyQueue::Promote(uint64_t nowMs) {
  bool moved = false;
  while (!scheduled_.empty() && scheduled_.begin()->first <= nowMs) {
    ready_.push_back(std::move(scheduled_.begin()->second));
    scheduled_.erase(scheduled_.begin());
    moved = true;
  }
  return moved;
}

size_t ReplyQueue::PieceLimit(const Reply& reply, size_t capacity) const {
  // The tightest limit wins: with 10 bytes, offset 3, chunk size 4 and a cut at 6, a read of 8
  // gets min(7, 8, 1, 3) = 1 byte.
  size_t count = std::min(reply.bytes.size() - offset_, capacity);
  if (chunkSize_ != 0)
    count = std::min(count, chunkSize_ - offset_ % chunkSize_);
  for (size_t cut : reply.cuts) {
    if (cut > offset_) {
      count = std::min(count, cut - offset_);
      break;
    }
  }
  return count;
}

size_t ReplyQueue::Deliver(uint8_t* buffer, size_t capacity) {
  size_t total = 0;
  while (!ready_.empty()) {
    const Reply& reply = ready_.front();
    // Noted now because pop_front below destroys what `reply` refers to.
    const bool empty = reply.bytes.empty();
    size_t count = PieceLimit(reply, capacity - total);
    if (count != 0)
      std::memcpy(buffer + total, reply.bytes.data() + offset_, count);
    offset_ += count;
    total += count;
    if (offset_ != reply.bytes.size())
      break;  // stopped at a chunk, a cut or the read's size
    ready_.pop_front();
    offset_ = 0;
    if (empty || total == capacity || ready_.empty() || !ready_.front().joinsPrevious ||
        ready_.front().bytes.empty())
      break;
  }
  return total;
}

size_t ReplyQueue::ReadableBytes() const {
  size_t total = 0;
  for (const auto& reply : ready_)
    total += reply.bytes.size();
  // offset_ is nonzero only while ready_ has a front reply longer than it, so this cannot wrap.
  return total - offset_;
}

uint64_t ReplyQueue::NextDue() const {
  return scheduled_.empty() ? UINT64_MAX : scheduled_.begin()->first;
}

void ReplyQueue::Clear() {
  ready_.clear();
  scheduled_.clear();
  offset_ = 0;
}

}  // namespace simprinter
