#include "tools/tlmpu/trace_log.h"

#include <cstdio>
#include <iostream>

namespace tlmpu_tool {
namespace {

constexpr const char* kIndent = "            ";

std::string Timestamp(uint64_t atMs, uint64_t startMs) {
  // An event stamped before the start shows as zero, because the unsigned subtraction would wrap.
  // An event 12345 ms after it prints as [  12.345].
  uint64_t elapsed = atMs >= startMs ? atMs - startMs : 0;
  char text[32];
  std::snprintf(text, sizeof text, "[%4llu.%03llu]",
                static_cast<unsigned long long>(elapsed / 1000),
                static_cast<unsigned long long>(elapsed % 1000));
  return text;
}

std::string Count(size_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string KindName(TraceEvent::Kind kind) {
  switch (kind) {
    case TraceEvent::Kind::kWrite:
      return "write";
    case TraceEvent::Kind::kRead:
      return "read";
    case TraceEvent::Kind::kControl:
      return "control request";
    case TraceEvent::Kind::kCancelled:
      return "cancelled";
    case TraceEvent::Kind::kPause:
      return "pause";
  }
  return "?";
}

std::string CodeText(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", code);
  return text;
}

void AddDump(std::vector<std::string>& lines, char direction, const Bytes& bytes) {
  for (const std::string& line : HexDumpLines(bytes))
    lines.push_back(std::string(kIndent) + direction + ' ' + line);
}

}  // namespace

std::string ControlName(uint32_t code) {
  switch (code) {
    case 0x16000C:
      return "get device ID";
    case 0x220030:
      return "get port status";
    case 0x220038:
      return "vendor set";
    case 0x22003C:
      return "vendor get";
    case 0x220040:
      return "soft reset";
    default:
      return "control " + CodeText(code);
  }
}

std::vector<std::string> FormatTraceEvent(const TraceEvent& event, uint64_t startMs) {
  std::string header = Timestamp(event.atMs, startMs) + ' ';
  if (!event.port.empty())
    header += event.port + ' ';
  switch (event.kind) {
    case TraceEvent::Kind::kWrite:
      header += "write " + Count(event.sent.size());
      break;
    case TraceEvent::Kind::kRead:
      header += "read " + Count(event.received.size());
      break;
    case TraceEvent::Kind::kControl:
      // A request with its own name prints that alone; otherwise code 0x220030 gives "get port
      // status (0x220030)".
      header += event.request.empty() ? ControlName(event.code) + " (" + CodeText(event.code) + ")"
                                      : event.request;
      if (!event.sent.empty())
        header += ", " + Count(event.sent.size()) + " out";
      // A successful request reports its reply size even when that is 0 bytes, while an empty send
      // is left out above.
      if (event.error == 0)
        header += ", " + Count(event.received.size()) + " back";
      break;
    case TraceEvent::Kind::kCancelled:
      // Only a cancelled control request is named by its code. A cancelled read that asked for 64
      // bytes prints "cancelled read of 64 bytes".
      header += "cancelled " +
                (event.cancelled == TraceEvent::Kind::kControl ? ControlName(event.code)
                                                               : KindName(event.cancelled)) +
                " of " + Count(event.requested);
      break;
    case TraceEvent::Kind::kPause:
      header += "pause " + std::to_string(event.pauseMs) + " ms";
      break;
  }
  // A cancelled event's error code is left out of the header, which already says how the transfer
  // ended.
  if (event.error != 0 && event.kind != TraceEvent::Kind::kCancelled)
    header += ": failed with Win32 error " + std::to_string(event.error);
  std::vector<std::string> lines{header};
  AddDump(lines, '>', event.sent);
  AddDump(lines, '<', event.received);
  return lines;
}

void TraceWriter::Write(const TraceEvent& event) {
  // Pushes out pending standard output first, so that trace lines sharing a terminal with it
  // appear after what was printed earlier.
  std::cout.flush();
  for (const std::string& line : FormatTraceEvent(event, startMs_))
    out_ << line << '\n';
  out_.flush();
}

}  // namespace tlmpu_tool
