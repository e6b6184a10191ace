/*
 * Answers ZUZA requests from a field table and records their commands. OnWrite splits a write into
 * frames and passes each command to Answer, which applies the next queued misbehaviour and queues
 * the reply on the printer. The public setters and getters take the guard, while OnWrite relies on
 * the lock its caller already holds.
 */
#include "printer/core/zuza_engine.h"

#include "printer/core/bounded_records.h"

namespace simprinter {

void ZuzaEngine::SetField(std::string key, std::string value) {
  Guard guard(*this);
  fields_.Set(std::move(key), std::move(value));
}

void ZuzaEngine::RemoveField(const std::string& key) {
  Guard guard(*this);
  fields_.Remove(key);
}

void ZuzaEngine::SetLeadText(std::string text) {
  Guard guard(*this);
  fields_.SetLeadText(std::move(text));
}

std::string ZuzaEngine::ReplyText(std::string_view command) const {
  Guard guard(*this);
  return fields_.ReplyText(command);
}

void ZuzaEngine::Misbehave(const Misbehaviour& how) {
  Guard guard(*this);
  misbehaviour_.Add(how);
}

void ZuzaEngine::ClearMisbehaviour() {
  Guard guard(*this);
  misbehaviour_.Clear();
}

std::vector<std::string> ZuzaEngine::Commands() const {
  Guard guard(*this);
  return commands_;
}

uint32_t ZuzaEngine::MalformedFrames() const {
  Guard guard(*this);
  return malformed_;
}

void ZuzaEngine::OnWrite(PrinterCore& printer, const uint8_t* data, size_t bytes) {
  // One write may carry several frames; other bytes are not ZUZA's.
  while (LooksLikeZuzaRequest(data, bytes)) {
    auto request = ParseZuzaRequest(data, bytes);
    if (!request) {
      // Without a valid count the next frame cannot be found, so the rest of the write is dropped
      // and adds at most one to the counter.
      ++malformed_;
      return;
    }
    // Recorded before answering, so a request met with silence is listed too.
    commands_.push_back(request->command);
    TrimRecords(printer.KeepsRecords(), commands_, kMaxRecordedRequests);
    Answer(printer, request->command);
    data += request->frameBytes;
    bytes -= request->frameBytes;
  }
}

void ZuzaEngine::Answer(PrinterCore& printer, const std::string& command) {
  Misbehaviour how = misbehaviour_.Next();
  if (how.silent)
    return;
  for (uint32_t i = 0; i < how.emptyRepliesFirst; ++i)
    printer.QueueReply({}, how.delayMs);
  std::string text = fields_.ReplyText(command);
  // padTo counts the two prefix bytes: a 7-character text with padTo 20 gets 11 blanks, making 18
  // characters and a 20-byte reply.
  if (text.size() + 2 < how.padTo)
    text.append(how.padTo - text.size() - 2, ' ');
  printer.QueueReply(ZuzaReply(text, how.lengthExcess), how.delayMs);
}

}  // namespace simprinter
