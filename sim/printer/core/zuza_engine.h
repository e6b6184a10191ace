// A printer that speaks ZUZA on its own (no IVEC framing): every request
// frame written to it is answered with one length-prefixed reply read from
// its field table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printer/core/misbehaviour.h"
#include "printer/core/printer_core.h"
#include "printer/core/zuza_frames.h"

namespace simprinter {

class ZuzaEngine : public PrinterProtocol {
 public:
  // ---- what it answers (ZuzaFieldTable)
  void SetField(std::string key, std::string value);
  void RemoveField(const std::string& key);
  void SetLeadText(std::string text);
  std::string ReplyText(std::string_view command) const;

  // ---- misbehaviour, for the next requests in turn (Misbehaviour::times);
  // uses silent, emptyRepliesFirst, lengthExcess, padTo and delayMs.
  void Misbehave(const Misbehaviour& how);
  void ClearMisbehaviour();

  // ---- what reached it
  std::vector<std::string> Commands() const;  // of the request frames taken, in order
  uint32_t MalformedFrames() const;           // writes that began like a frame and were none

  void OnWrite(PrinterCore& printer, const uint8_t* data, size_t bytes) override;

 private:
  void Answer(PrinterCore& printer, const std::string& command);

  ZuzaFieldTable fields_;
  MisbehaviourQueue misbehaviour_;
  std::vector<std::string> commands_;
  uint32_t malformed_ = 0;
};

}  // namespace simprinter
