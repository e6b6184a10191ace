// Feeds arbitrary bytes to the XML path scanner and the four IVEC response
// parsers. Beyond the sanitizers' checks it insists that every answer lies
// inside the document, that outputs stay inside their buffers and are
// terminated, and that no heap block outlives a call.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ivec/ivec_query.h"
#include "ivec/ivec_responses.h"
#include "ivec/ivec_schema.h"
#include "win32/machine.h"
#include "xml/xml_path_scanner.h"

using namespace tlmpu;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

void CheckAnswers(const XmlPathQuery* query, int32_t result) {
  if (result != XML_OK)
    return;
  for (uint32_t i = 0; i < query->recordCount; ++i) {
    const XmlPathRecord& r = query->records[i];
    Require(r.status == XML_PATH_TEXT || r.status == XML_PATH_ABSENT ||
            r.status == XML_PATH_EMPTY_END_TAG || r.status == XML_PATH_EMPTY_SELF_CLOSING);
    Require(r.valueOffset <= query->documentLength);
    Require(r.valueLength <= query->documentLength - r.valueOffset);
    if (r.status == XML_PATH_ABSENT)
      Require(r.valueOffset == 0 && r.valueLength == 0);
  }
}

void CheckText(const std::vector<char>& buffer, uint32_t result, uint32_t length) {
  if (result != 1)
    return;
  Require(length < buffer.size() && buffer[length] == '\0');
}

}  // namespace

// The simulated machine logs every heap call unless told not to; millions
// of runs would fill memory with the log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  winsim::EnableCallLog(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 20)
    return 0;
  // The document in a block of its exact size, so any over-read is caught.
  std::vector<char> document(data, data + size);
  const char* d = document.data();
  auto n = static_cast<uint32_t>(size);
  size_t blocks = winsim::LiveHeapBlocks();

  uint32_t ids[kIvecFieldCount];
  for (uint32_t id = 0; id < kIvecFieldCount; ++id)
    ids[id] = id;
  XmlPathQuery* query = IvecQueryCreate(d, n, ids, kIvecFieldCount);
  Require(query != nullptr);
  CheckAnswers(query, XmlEvaluateQuery(query));
  IvecQueryFree(query);

  uint32_t other = 0;
  uint32_t length = 0;
  std::vector<char> jobId(16);
  CheckText(jobId, IvecParseStartJobResponse(d, n, jobId.data(), 16, &length, &other), length);
  IvecParseEndJobResponse(d, n, &other);
  IvecParseVendorCmdResponse(d, n, &other);
  std::vector<char> status(64);
  CheckText(status, IvecParseGetStatusResponse(d, n, status.data(), 64, &length, &other), length);

  Require(winsim::LiveHeapBlocks() == blocks);
  return 0;
}
