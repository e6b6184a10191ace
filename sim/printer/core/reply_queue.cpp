/*
 * Holds replies in a schedule ordered by due time until Promote moves them to the readable queue,
 * whose front Deliver hands out piece by piece.
 */
#include "printer/core/reply_queue.h"

#include <algorithm>
#include <cstring>

namespace simprinter {

void ReplyQueue::Push(Bytes bytes, uint64_t dueMs) {
  scheduled_.emplace(dueMs, std::move(bytes));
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

size_t ReplyQueue::Deliver(uint8_t* buffer, size_t capacity) {
  if (ready_.empty())
    return 0;
  const Bytes& reply = ready_.front();
  size_t count = std::min(reply.size() - offset_, capacity);
  // A 10-byte reply with chunks of 4 and reads of up to 3 bytes goes out as 3, 1, 3, 1, 2.
  if (chunkSize_ != 0)
    count = std::min(count, chunkSize_ - offset_ % chunkSize_);
  if (count != 0)
    std::memcpy(buffer, reply.data() + offset_, count);
  offset_ += count;
  // An empty reply gets here with count 0 and is removed by that one read.
  if (offset_ == reply.size()) {
    ready_.pop_front();
    offset_ = 0;
  }
  return count;
}

size_t ReplyQueue::ReadableBytes() const {
  size_t total = 0;
  for (const auto& reply : ready_)
    total += reply.size();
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
