/*
 * Builds the bytes a printer hands out around PLI data and picks VKL command texts out of what a
 * host wrote. The functions keep no state; QueuePendingStatusReport alone touches a printer,
 * queueing what StatusReportBytes built.
 */
#include "printer/core/pli_and_vkl.h"

#include "printer/core/ivec_documents.h"

namespace simprinter {
namespace {

// ESC [ K, the count 2, 0x00, the VKL function byte, the start line.
constexpr std::string_view kVklStart("\x1b[K\x02\x00\x00\x1fVKLSTART\n", 16);
constexpr std::string_view kVklEnd("VKLEND\n");

}  // namespace

std::string PliFieldValue(std::string_view data) {
  static const char kHex[] = "0123456789ABCDEF";
  // Three digits hold up to 4095 pairs, and the mask keeps the kHex index in range. Six characters
  // such as "1B401B" make 3 pairs and the value "003,1B401B".
  const size_t pairs = (data.size() / 2) & 0xFFF;
  std::string value{kHex[pairs >> 8], kHex[(pairs >> 4) & 0xF], kHex[pairs & 0xF], ','};
  return value + std::string(data);
}

Bytes StatusReportBytes(std::string_view text, StatusReportForm form) {
  if (form == StatusReportForm::kGetStatusResponse) {
    const std::string document = IvecResponseDocument(
        "GetStatusResponse",
        IvecResponseField("OK") + IvecStatusFields(text, std::to_string(text.size())));
    return Bytes(document.begin(), document.end());
  }
  // A text of 26 characters gives 28, sent as 00 1C. Two bytes can express texts of up to 65533
  // characters.
  const size_t length = text.size() + 2;
  Bytes bytes{static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

void QueuePendingStatusReport(PrinterCore& printer, std::string_view text, StatusReportForm form) {
  printer.QueueAnswer(StatusReportBytes(text, form), AnswerKind::kPliReport);
}

std::vector<std::string> VklCommands(const Bytes& written) {
  const std::string_view bytes(reinterpret_cast<const char*>(written.data()), written.size());
  std::vector<std::string> commands;
  size_t at = 0;
  while ((at = bytes.find(kVklStart, at)) != std::string_view::npos) {
    const size_t text = at + kVklStart.size();
    const size_t end = bytes.find(kVklEnd, text);
    if (end == std::string_view::npos)
      break;
    commands.emplace_back(bytes.substr(text, end - text));
    // The search resumes after the end line, so a start line inside a frame belongs to that
    // command's text and opens no new frame.
    at = end + kVklEnd.size();
  }
  return commands;
}

}  // namespace simprinter
