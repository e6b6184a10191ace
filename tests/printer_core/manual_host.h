// A printer host for tests of the printer core on its own: a clock the test
// moves by hand, a lock that only counts, and a log of the wake-ups asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printer/core/printer_core.h"
#include "printer/core/printer_host.h"

namespace tlmpu_test {

class ManualHost : public simprinter::PrinterHost {
 public:
  uint64_t NowMs() override { return now; }
  void Lock() override {
    ++depth;
    ++locks;
  }
  void Unlock() override { --depth; }
  void RepliesReadable() override {
    ++readable;
    heldWhenNotified = heldWhenNotified && depth > 0;
  }
  void WakeAt(uint64_t dueMs) override { wakeUps.push_back(dueMs); }

  uint64_t now = 1000;
  int depth = 0;
  uint64_t locks = 0;
  uint32_t readable = 0;
  bool heldWhenNotified = true;
  std::vector<uint64_t> wakeUps;
};

// One read of at most `capacity` bytes from the printer, as text.
inline std::string ReadOnce(simprinter::PrinterCore& printer, size_t capacity = 4096) {
  std::string buffer(capacity, '\0');
  size_t got = printer.DeliverRead(reinterpret_cast<uint8_t*>(buffer.data()), capacity);
  return buffer.substr(0, got);
}

}  // namespace tlmpu_test
