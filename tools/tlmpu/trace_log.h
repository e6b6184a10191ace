// --trace: every transfer on the port as a timestamped hex-and-text dump.
// The host reports the events (host/sim/ takes them from the simulated
// machine); this file only formats them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/tlmpu/bytes_text.h"

namespace tlmpu_tool {

struct TraceEvent {
  enum class Kind { kWrite, kRead, kControl, kCancelled, kPause };
  Kind kind = Kind::kWrite;
  uint64_t atMs = 0;             // on the library's clock
  std::string port;              // "USB001"; empty for pauses
  uint32_t code = 0;             // control code
  std::string request;           // a control request by name, when it has no USB code
  uint32_t error = 0;            // Win32 error of the transfer, 0 when it worked
  Bytes sent;                    // host to printer
  Bytes received;                // printer to host
  Kind cancelled = Kind::kRead;  // kCancelled: what the request was
  size_t requested = 0;          // kCancelled: the length it asked for
  uint32_t pauseMs = 0;          // kPause
};

// The name of a USB printer class control code ("get device ID").
std::string ControlName(uint32_t code);

// The event's lines: a header with the time since `startMs`, then the sent
// bytes ('>') and the received bytes ('<') as hex dumps.
std::vector<std::string> FormatTraceEvent(const TraceEvent& event, uint64_t startMs);

class TraceWriter {
 public:
  TraceWriter(std::ostream& out, uint64_t startMs) : out_(out), startMs_(startMs) {}
  void SetStart(uint64_t startMs) { startMs_ = startMs; }
  void Write(const TraceEvent& event);

 private:
  std::ostream& out_;
  uint64_t startMs_;
};

}  // namespace tlmpu_tool
