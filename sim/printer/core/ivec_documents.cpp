/*
 * Reads IVEC requests and builds IVEC responses by plain text search and concatenation, without an
 * XML parser. ParseIvecRequest cuts element texts out by literal tag and judges the namespaces
 * separately, so a request with unexpected declarations still comes back, only with its flag
 * false. On the response side the field functions produce fragments, which the caller joins and
 * IvecResponseDocument wraps in the envelope. Values go in and come out as they stand, with no
 * entity conversion.
 */
#include "printer/core/ivec_documents.h"

#ifndef TLMPU_NAMESPACE_DOMAIN
#error "TLMPU_NAMESPACE_DOMAIN must be defined as a string literal"
#endif

namespace simprinter {
namespace {

// The macro is pasted between adjacent literals at compile time, which is why it has to be a
// string literal and not a variable.
constexpr char kCommonUri[] = "http://" TLMPU_NAMESPACE_DOMAIN "/ns/cmd/2008/07/common/";
constexpr char kMakerUri[] = "http://" TLMPU_NAMESPACE_DOMAIN "/ns/cmd/2008/07/talvo/";
constexpr char kPrintUri[] = "http://" TLMPU_NAMESPACE_DOMAIN "/ns/wdp/2008/01/print/";

// Built piece by piece: GCC 12 takes the concatenation of a literal and a
// string for an overlapping copy and warns.
std::string Joined(std::string_view a, std::string_view b, std::string_view c) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size());
  text.append(a).append(b).append(c);
  return text;
}

// The text between <name> and </name>, or empty.
std::string ElementText(std::string_view document, std::string_view name) {
  // The opening tag has to match exactly, so an element written with attributes or blanks inside
  // its tag is not found.
  std::string open = Joined("<", name, ">");
  std::string close = Joined("</", name, ">");
  size_t start = document.find(open);
  if (start == std::string_view::npos)
    return {};
  start += open.size();
  // The search starts behind the opening tag, so an earlier closing tag cannot match. A missing,
  // an unclosed and an empty element all give the same empty string.
  size_t end = document.find(close, start);
  if (end == std::string_view::npos)
    return {};
  return std::string(document.substr(start, end - start));
}

// Searches the whole document for the exact text, double quotes included. The closing quote in the
// pattern keeps a longer URI with the same beginning from matching.
bool Declares(std::string_view document, std::string_view prefix, std::string_view uri) {
  std::string declaration = Joined("xmlns:", prefix, "=\"") + std::string(uri) + "\"";
  return document.find(declaration) != std::string_view::npos;
}

}  // namespace

const char* IvecCommonNamespace() {
  return kCommonUri;
}
const char* IvecMakerNamespace() {
  return kMakerUri;
}
const char* IvecPrintNamespace() {
  return kPrintUri;
}

std::optional<IvecRequestDocument> ParseIvecRequest(std::string_view bytes) {
  while (!bytes.empty() && bytes.back() == '\0')
    bytes.remove_suffix(1);
  // substr shortens the count to what is there, so input under six bytes, or nothing but zero
  // bytes, compares unequal and gives nullopt.
  if (bytes.substr(0, 6) != "<?xml " || bytes.find("</cmd>") == std::string_view::npos)
    return std::nullopt;
  IvecRequestDocument request;
  request.operation = ElementText(bytes, "ivec:operation");
  if (request.operation.empty())
    return std::nullopt;
  request.jobId = ElementText(bytes, "ivec:jobID");
  request.ijoperation = ElementText(bytes, "vtl:ijoperation");
  request.ijmode = ElementText(bytes, "vtl:ijmode");
  bool usesMaker = bytes.find("<vtl:") != std::string_view::npos;
  // False here is not a rejection: IvecEngine still gets the document and can answer NG, while
  // nullopt gets no answer at all. The vtl declaration is demanded only when a vtl element occurs.
  request.understood =
      Declares(bytes, "ivec", kCommonUri) && (!usesMaker || Declares(bytes, "vtl", kMakerUri)) &&
      bytes.find("<ivec:param_set servicetype=\"print\">") != std::string_view::npos;
  return request;
}

std::string IvecResponseDocument(std::string_view operation, std::string_view fields,
                                 size_t padTo) {
  std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<cmd xmlns:ivec=\"";
  document += kCommonUri;
  document += "\" xmlns:vtl=\"";
  document += kMakerUri;
  document += "\" xmlns:tijn=\"";
  document += kPrintUri;
  document += "\">\r\n<ivec:contents>\r\n<ivec:operation>";
  document += operation;
  document += "</ivec:operation>\r\n<ivec:param_set servicetype=\"print\">";
  document += fields;
  document += "</ivec:param_set>\r\n</ivec:contents>\r\n";
  const std::string end = "</cmd>";
  // The comparison comes first because the sizes are unsigned and the subtraction would wrap. With
  // 400 bytes so far, 6 for the end tag and padTo 500, 94 blanks are added and the total is
  // exactly 500; padTo 0 adds none.
  if (document.size() + end.size() < padTo)
    document.append(padTo - document.size() - end.size(), ' ');
  return document + end;
}

std::string IvecResponseField(std::string_view word) {
  return "<ivec:response>" + std::string(word) + "</ivec:response>";
}

std::string IvecJobIdField(std::string_view jobId) {
  return "<ivec:jobID>" + std::string(jobId) + "</ivec:jobID>";
}

std::string IvecVendorFields(std::string_view ijoperation, std::string_view ijresponse) {
  return "<vtl:ijoperation>" + std::string(ijoperation) + "</vtl:ijoperation><vtl:ijresponse>" +
         std::string(ijresponse) + "</vtl:ijresponse>";
}

// The count is written before the data although it is the second parameter, and it is not checked
// against readData: the caller keeps the two in step.
std::string IvecStatusFields(std::string_view readData, std::string_view numberOfBytes) {
  return "<tijn:IJPrinterStatus><tijn:NumberOfBytes>" + std::string(numberOfBytes) +
         "</tijn:NumberOfBytes><tijn:ReadData>" + std::string(readData) +
         "</tijn:ReadData></tijn:IJPrinterStatus>";
}

}  // namespace simprinter
