// What a PLI-capable printer holds and what a VKL-speaking printer took:
// the "PLI" status field's value, the status report a printer has pending
// before it hands out PLI data, and the VKL command blocks found in the
// bytes written to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "printer/core/printer_core.h"

namespace simprinter {

// The value of the "PLI" field for `data` (an even number of characters):
// the pair count as three upper-case hexadecimal digits, ',', the data.
std::string PliFieldValue(std::string_view data);

// How a printer delivers its pending status report, unasked.
enum class StatusReportForm {
  kRaw,                // a two-byte big-endian length (the prefix counted), then the text
  kGetStatusResponse,  // an IVEC GetStatusResponse whose ReadData is the text (IVECPLI printers)
};

// A status report that lets a PLI request through: "DBS:NO;DOC:4,00,NO;DSC:NO;".
inline constexpr const char* kReadyStatusReport = "DBS:NO;DOC:4,00,NO;DSC:NO;";

// The bytes of `text` as the printer sends them in `form`.
Bytes StatusReportBytes(std::string_view text, StatusReportForm form);
// Queues the report as the printer's next reply.
void QueuePendingStatusReport(PrinterCore& printer, std::string_view text, StatusReportForm form);

// The command texts of the VKL frames in `written`, in order: the bytes
// between a frame's start line and its end line. A frame that never ends is
// not a command.
std::vector<std::string> VklCommands(const Bytes& written);

}  // namespace simprinter
