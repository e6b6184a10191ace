#include "ivec/ivec_requests.h"

#include <cstring>
#include <initializer_list>

#include "xml/xml_namespaces.h"

namespace tlmpu {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><cmd xmlns:ivec=\"";
constexpr char kContentsOpen[] = "\"><ivec:contents><ivec:operation>";
constexpr char kParamSetOpen[] =
    "</ivec:operation><ivec:param_set servicetype=\"print\"><ivec:jobID>";
constexpr char kClose[] = "</ivec:param_set></ivec:contents></cmd>";

// Each piece must also leave room for the zero: pieces of 3 and 4 bytes just fit size 8, while
// with size 7 the second fails after the first was copied.
uint32_t JoinText(char* buffer, uint32_t size, std::initializer_list<const char*> pieces) {
  size_t length = 0;
  for (const char* piece : pieces) {
    size_t bytes = std::strlen(piece);
    if (length + bytes + 1 > size)
      return 0;
    std::memcpy(buffer + length, piece, bytes);
    length += bytes;
  }
  if (length + 1 > size)
    return 0;
  buffer[length] = '\0';
  return static_cast<uint32_t>(length);
}

}  // namespace

uint32_t FormatIvecStartJobRequest(char* buffer, uint32_t size) {
  return JoinText(
      buffer, size,
      {kDeclaration, kXmlNamespaceCommonUri, kContentsOpen, "StartJob", kParamSetOpen,
       kIvecStartJobId, "</ivec:jobID><ivec:bidi>", kIvecStartJobBidi, "</ivec:bidi>", kClose});
}

uint32_t FormatIvecEndJobRequest(const char* jobId, char* buffer, uint32_t size) {
  return JoinText(buffer, size,
                  {kDeclaration, kXmlNamespaceCommonUri, kContentsOpen, "EndJob", kParamSetOpen,
                   jobId, "</ivec:jobID>", kClose});
}

uint32_t FormatIvecModeShiftRequest(const char* jobId, char* buffer, uint32_t size) {
  return JoinText(buffer, size,
                  {kDeclaration, kXmlNamespaceCommonUri, "\" xmlns:vtl=\"", kXmlNamespaceMakerUri,
                   kContentsOpen, "VendorCmd", kParamSetOpen, jobId,
                   "</ivec:jobID><vtl:ijoperation>ModeShift</vtl:ijoperation>"
                   "<vtl:ijmode>1</vtl:ijmode>",
                   kClose});
}

}  // namespace tlmpu
