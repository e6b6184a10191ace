// The ZUZA request frame and reply as the printer reads and writes them.
//
// Request: ESC '[' 'K', the count of the bytes after it (little-endian, 2
// bytes), 0x00, 0x1E, the length of itself, the command and the ';'
// (big-endian, 2 bytes), the command text, ';'.
// Reply: the length of the whole reply, these two bytes included
// (big-endian), then the reply text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace simprinter {

using Bytes = std::vector<uint8_t>;

struct ZuzaRequest {
  std::string command;
  size_t frameBytes;  // the frame's size on the wire
};

// Whether `data` begins with the ZUZA introducer (ESC '[' 'K' 0x?? 0x?? 0x00 0x1E).
bool LooksLikeZuzaRequest(const uint8_t* data, size_t bytes);
// The request frame at the start of `data`, or nullopt when its counts,
// its function byte or its closing ';' are wrong or it is cut short.
std::optional<ZuzaRequest> ParseZuzaRequest(const uint8_t* data, size_t bytes);

// The reply carrying `text`; the length prefix claims `lengthExcess` bytes
// more than are sent (it saturates at 0xFFFF).
Bytes ZuzaReply(std::string_view text, uint32_t lengthExcess = 0);

// The fields a printer answers ZUZA requests from. A request for command K
// is answered with the lead text (other fields the printer always reports)
// followed by "K:value;" when the table has K. Not locked: the engine that
// owns it locks.
class ZuzaFieldTable {
 public:
  ZuzaFieldTable();
  void Set(std::string key, std::string value);
  void Remove(const std::string& key);
  void SetLeadText(std::string text) { lead_ = std::move(text); }
  std::string ReplyText(std::string_view command) const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
  std::unordered_map<std::string, size_t> places_;  // key -> its place in fields_
  std::string lead_;
};

inline constexpr const char* kDefaultZuzaLeadText = "ZST:00;";
inline constexpr const char* kDefaultMid = "VP100-0001";

}  // namespace simprinter
