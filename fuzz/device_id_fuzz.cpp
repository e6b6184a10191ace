// Arbitrary device IDs through the token search, the field extraction, the
// command-set tests and the model lookup. The token search is checked
// against its plain definition; extracted values must lie inside their
// output and be terminated there.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/port_handle.h"
#include "identity/command_sets.h"
#include "identity/extract_field.h"
#include "base/find_text.h"
#include "identity/model_lookup.h"

using namespace tlmpu;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

// The search as plainly defined: the first start whose bytes equal the
// token's with ASCII letters folded.
int32_t ReferenceFind(const char* text, const char* token) {
  const size_t textLength = std::strlen(text);
  const size_t tokenLength = std::strlen(token);
  if (textLength == 0 || tokenLength == 0 || textLength > kFindTextMaxLength ||
      tokenLength > textLength)
    return -1;
  for (size_t i = 0; i + tokenLength <= textLength; ++i) {
    size_t j = 0;
    while (j < tokenLength && FoldAscii(text[i + j]) == FoldAscii(token[j]))
      ++j;
    if (j == tokenLength)
      return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192)
    return 0;
  // The first byte chooses how many of the rest form the token.
  const size_t tokenLength = size > 1 ? data[0] % size : 0;
  std::vector<char> token(data + 1, data + 1 + tokenLength);
  token.push_back('\0');
  std::vector<char> text(data + 1 + tokenLength, data + size);
  text.push_back('\0');
  Require(FindText(text.data(), token.data()) == ReferenceFind(text.data(), token.data()));

  // The field search works on the exact bytes, with no terminator after them.
  std::vector<char> raw(data, data + size);
  PortHandle* handle = static_cast<PortHandle*>(std::calloc(1, sizeof(PortHandle)));
  const char* keys[] = {"MDL", "MID", "PLI", "VER", "CMD:"};
  const uint32_t outputSizes[] = {1, 2, 16, 1025};
  for (const char* key : keys) {
    for (uint32_t outputSize : outputSizes) {
      std::vector<char> output(outputSize, '#');
      uint32_t outLength = 0xFFFFFFFF;
      handle->lastError = 0;
      if (ExtractField(handle, key, raw.data(), static_cast<uint32_t>(raw.size()), output.data(),
                       outputSize, &outLength)) {
        Require(outLength >= 1 && outLength < outputSize && output[outLength] == '\0');
      } else if (handle->lastError == PU_ERR_BUFFER_TOO_SMALL) {
        Require(outLength == 0 || outLength + 1 > outputSize);
      }
    }
  }
  std::free(handle);

  const char* id = text.data();
  HasPliCommand(id, true);
  HasPliCommand(id, false);
  HasIvecPliCommand(id);
  HasIvecCommand(id);
  const PrinterDbEntry table[] = {{id, 0x10, 0}, {"", 0, 0}};
  LookupModel(id, table, 2);
  LookupModel(id, nullptr, 0);
  return 0;
}
