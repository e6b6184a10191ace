/*
 * Answers each write with the first rule that has firings left and whose trigger occurs in it;
 * without such a rule the write gets no reply.
 */
#include "printer/core/scripted_replies.h"

#include <string_view>

namespace simprinter {

void ScriptedReplies::Add(Rule rule) {
  Guard guard(*this);
  entries_.push_back({std::move(rule), 0});
}

uint32_t ScriptedReplies::Fired(size_t index) const {
  Guard guard(*this);
  return index < entries_.size() ? entries_[index].fired : 0;
}

void ScriptedReplies::OnWrite(PrinterCore& printer, const uint8_t* data, size_t bytes) {
  std::string_view written(reinterpret_cast<const char*>(data), bytes);
  for (auto& entry : entries_) {
    const Rule& rule = entry.rule;
    if (rule.times != 0 && entry.fired == rule.times)
      continue;
    // The search covers this write alone, so a trigger split across two writes does not match.
    if (written.find(rule.trigger) == std::string_view::npos)
      continue;
    ++entry.fired;
    printer.QueueReply(rule.echo ? Bytes(data, data + bytes) : rule.reply, rule.delayMs);
    return;
  }
}

}  // namespace simprinter
