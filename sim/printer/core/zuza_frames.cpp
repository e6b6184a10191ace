/*
 * Checks and unpacks ZUZA request frames, builds length-prefixed replies, and keeps the fields
 * they are answered from. The parser trusts no count until it agrees with the other one and with
 * the bytes at hand. The table holds its fields in a vector in order of adding, with an index from
 * key to position that Set and Remove must keep in step.
 */
#include "printer/core/zuza_frames.h"

#include <algorithm>

namespace simprinter {
namespace {
constexpr uint8_t kZuzaFunction = 0x1E;
constexpr size_t kHeaderBytes = 9;  // introducer, count, 0x00, function, length
}  // namespace

bool LooksLikeZuzaRequest(const uint8_t* data, size_t bytes) {
  return bytes >= 7 && data[0] == 0x1B && data[1] == '[' && data[2] == 'K' && data[5] == 0x00 &&
         data[6] == kZuzaFunction;
}

std::optional<ZuzaRequest> ParseZuzaRequest(const uint8_t* data, size_t bytes) {
  if (!LooksLikeZuzaRequest(data, bytes) || bytes < kHeaderBytes + 1)
    return std::nullopt;
  size_t count = data[3] | static_cast<size_t>(data[4]) << 8;
  size_t length = static_cast<size_t>(data[7]) << 8 | data[8];
  // count covers 0x00, the function, the length field, the command and ';'.
  if (count < 5 || length != count - 2 || bytes < 5 + count)
    return std::nullopt;
  size_t commandBytes = count - 5;
  if (data[kHeaderBytes + commandBytes] != ';')
    return std::nullopt;
  const char* command = reinterpret_cast<const char*>(data + kHeaderBytes);
  return ZuzaRequest{std::string(command, commandBytes), 5 + count};
}

Bytes ZuzaReply(std::string_view text, uint32_t lengthExcess) {
  // Only the prefix is inflated: 7 characters with an excess of 5 claim 14 bytes while 9 are sent.
  size_t claimed = std::min<size_t>(2 + text.size() + lengthExcess, 0xFFFF);
  Bytes reply(2 + text.size());
  reply[0] = static_cast<uint8_t>(claimed >> 8);
  reply[1] = static_cast<uint8_t>(claimed & 0xFF);
  std::copy(text.begin(), text.end(), reply.begin() + 2);
  return reply;
}

ZuzaFieldTable::ZuzaFieldTable() : lead_(kDefaultZuzaLeadText) {
  Set("MID", kDefaultMid);
}

// Found by key, so that a printer of a million fields is set up in linear time.
void ZuzaFieldTable::Set(std::string key, std::string value) {
  // For a new key the recorded place is the size before the append, which is where the field
  // lands. A known key keeps its place and only its value changes.
  auto [place, added] = places_.emplace(key, fields_.size());
  if (!added) {
    fields_[place->second].second = std::move(value);
    return;
  }
  fields_.emplace_back(std::move(key), std::move(value));
}

void ZuzaFieldTable::Remove(const std::string& key) {
  auto place = places_.find(key);
  if (place == places_.end())
    return;
  const size_t removed = place->second;
  fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(removed));
  places_.erase(place);
  // Erasing shifts later fields down by one, so their places must follow: after removing place 1
  // of 3, the field at 2 is found at 1.
  for (auto& [name, at] : places_)
    if (at > removed)
      --at;
}

std::string ZuzaFieldTable::ReplyText(std::string_view command) const {
  std::string text = lead_;
  for (const auto& field : fields_) {
    // The whole command must equal the key; an unknown one gets the lead text alone.
    if (field.first == command)
      text += field.first + ":" + field.second + ";";
  }
  return text;
}

}  // namespace simprinter
