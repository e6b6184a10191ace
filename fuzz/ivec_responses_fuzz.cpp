// The four IVEC response parsers on fuzzer-chosen documents and buffer
// sizes. Beyond the sanitizers' checks: the caller's document is not
// touched; a copied value lies inside its buffer, is terminated there with
// the rest zero-filled, and stands in the document as copied; a success is
// never another response; and no heap block outlives a call.
//
// Input: the size of the job id buffer (a byte, 0 to 255), the size of the
// status buffer (a byte), then the document.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "ivec/ivec_responses.h"
#include "win32/machine.h"

using namespace tlmpu;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

using Parser = uint32_t (*)(const char*, uint32_t, char*, uint32_t, uint32_t*, uint32_t*);

// One copying parser with an output of exactly `outputSize` bytes.
void CheckCopy(Parser parse, const std::vector<char>& document, uint32_t outputSize) {
  std::vector<char> output(outputSize, '#');
  uint32_t length = 0xA5A5A5A5u;
  uint32_t other = 0xA5A5A5A5u;
  const uint32_t result =
      parse(document.data(), static_cast<uint32_t>(document.size()),
            outputSize != 0 ? output.data() : nullptr, outputSize, &length, &other);
  Require(result == 0 || result == 1);
  if (result == 0) {
    Require(other == 0 || other == 1 || other == 0xA5A5A5A5u);
    return;
  }
  Require(other == 0);
  Require(length >= 1 && length < outputSize && output[length] == '\0');
  for (uint32_t i = length; i < outputSize; ++i)
    Require(output[i] == '\0');
  const std::string_view whole(document.data(), document.size());
  Require(whole.find(std::string_view(output.data(), length)) != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  winsim::EnableCallLog(false);  // the heap calls would fill memory with the log
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 1 << 18)
    return 0;
  const uint32_t jobIdSize = data[0];
  const uint32_t statusSize = data[1];
  // The document in a block of its exact size, so any over-read is caught.
  const std::vector<char> document(data + 2, data + size);
  const std::vector<char> original = document;
  const auto n = static_cast<uint32_t>(document.size());
  const size_t blocks = winsim::LiveHeapBlocks();

  CheckCopy(IvecParseStartJobResponse, document, jobIdSize);
  CheckCopy(IvecParseGetStatusResponse, document, statusSize);
  uint32_t other = 0xA5A5A5A5u;
  if (IvecParseEndJobResponse(document.data(), n, &other) == 1)
    Require(other == 0);
  other = 0xA5A5A5A5u;
  if (IvecParseVendorCmdResponse(document.data(), n, &other) == 1)
    Require(other == 0);

  Require(document == original);
  Require(winsim::LiveHeapBlocks() == blocks);
  return 0;
}
