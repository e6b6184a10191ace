// Arbitrary PLI values through the value parser: data copied only when the
// header announces exactly what follows, always inside the output and
// terminated there.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/port_handle.h"
#include "protocol/pli_value.h"

using namespace tlmpu;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 16384)
    return 0;
  // The first two bytes choose the output size; the rest is the value, in
  // a block of its exact size.
  const uint32_t outputSize = 1 + (data[0] << 8 | data[1]) % 9000;
  std::vector<char> value(data + 2, data + size);
  std::vector<char> output(outputSize + 1, '#');
  PortHandle* handle = static_cast<PortHandle*>(std::calloc(1, sizeof(PortHandle)));
  uint32_t dataLength = 0xFFFFFFFF;
  const uint32_t result = ParsePliValue(handle, value.data(), static_cast<uint32_t>(value.size()),
                                        output.data(), outputSize, &dataLength);
  if (result == 1) {
    Require(dataLength % 2 == 0 && dataLength < outputSize && output[dataLength] == '\0');
    Require(dataLength + 4 <= value.size());
    Require(std::memcmp(output.data(), value.data() + 4, dataLength) == 0);
  } else if (handle->lastError == PU_ERR_BUFFER_TOO_SMALL) {
    Require(dataLength > outputSize && dataLength % 2 == 1);
  } else {
    Require(dataLength == 0);
  }
  Require(output[outputSize] == '#');
  std::free(handle);
  return 0;
}
