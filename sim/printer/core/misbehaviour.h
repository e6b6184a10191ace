// How a protocol engine misbehaves when asked to: one description for the
// ZUZA and IVEC engines, each reading the fields that apply to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace simprinter {

// Answers an IVEC printer can give before the awaited one.
enum class IvecAnswerKind {
  kStartJob,        // a StartJobResponse
  kEndJob,          // an EndJobResponse
  kModeShift,       // a VendorCmdResponse to ModeShift
  kOtherVendorCmd,  // a VendorCmdResponse to another vendor command
  kStatus,          // a GetStatusResponse
};

struct Misbehaviour {
  // Requests it applies to, one after another; 0: every request from now on.
  uint32_t times = 1;
  bool silent = false;             // no answer at all
  bool answerNg = false;           // IVEC: the response field says "NG"
  uint32_t emptyRepliesFirst = 0;  // replies of 0 bytes queued before the answer
  // IVEC: documents answering another operation queued before the answer;
  // which one is `otherAnswer`, else a GetStatusResponse (a ModeShift answer
  // before a GetStatusResponse).
  uint32_t otherAnswersFirst = 0;
  std::optional<IvecAnswerKind> otherAnswer;
  uint32_t lengthExcess = 0;  // ZUZA: the length prefix claims this many bytes more than sent
  size_t padTo = 0;           // the answer is padded with blanks to at least this many bytes
  uint32_t delayMs = 0;       // everything queued for the request comes this much later
};

// The misbehaviours an engine was given for one kind of request, in order.
// Not locked: the engine that owns it locks.
class MisbehaviourQueue {
 public:
  void Add(const Misbehaviour& how) { queue_.push_back({how, 0}); }
  void Clear() { queue_.clear(); }
  // What applies to the request now being answered: the first queued
  // misbehaviour, used up after its `times`; a well-behaved answer when none.
  Misbehaviour Next() {
    if (queue_.empty())
      return Misbehaviour{};
    Entry& entry = queue_.front();
    Misbehaviour how = entry.how;
    if (how.times != 0 && ++entry.used == how.times)
      queue_.pop_front();
    return how;
  }

 private:
  struct Entry {
    Misbehaviour how;
    uint32_t used;
  };
  std::deque<Entry> queue_;
};

}  // namespace simprinter
