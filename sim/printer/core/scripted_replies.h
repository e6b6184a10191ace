// A protocol engine that answers writes from a script, for tests that need
// replies without a real protocol behind them.
#pragma once

#include <string>
#include <vector>

#include "printer/core/printer_core.h"

namespace simprinter {

class ScriptedReplies : public PrinterProtocol {
 public:
  struct Rule {
    std::string trigger;   // bytes that must occur in the write; empty matches every write
    Bytes reply;           // queued when the rule fires
    bool echo = false;     // queue the write's own bytes instead of `reply`
    uint32_t delayMs = 0;  // the reply is queued this long after the write completes
    uint32_t times = 0;    // the rule retires after firing this often; 0: never
  };

  // Rules are tried in the order added; the first that matches a write fires.
  void Add(Rule rule);
  // How often rule `index` (in the order added) has fired.
  uint32_t Fired(size_t index) const;

  void OnWrite(PrinterCore& printer, const uint8_t* data, size_t bytes) override;

 private:
  struct Entry {
    Rule rule;
    uint32_t fired = 0;
  };
  std::vector<Entry> entries_;
};

}  // namespace simprinter
