#include "protocol/pli_value.h"

#include <cstring>

#include "base/port_handle.h"

namespace tlmpu {
namespace {

constexpr uint32_t kPliHeaderLength = 4;  // three digits and the comma

}  // namespace

int32_t HexDigitValue(uint32_t character) {
  const uint8_t c = static_cast<uint8_t>(character & 0xFF);
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

uint32_t ParsePliValue(PortHandle* handle, const char* value, uint32_t valueLength, char* output,
                       uint32_t outputSize, uint32_t* dataLength) {
  *dataLength = 0;
  // The length test comes first so that value[3] is not read from a shorter value.
  if (valueLength < kPliHeaderLength || value[3] != ',')
    return 0;
  const int32_t d0 = HexDigitValue(static_cast<uint8_t>(value[0]));
  const int32_t d1 = HexDigitValue(static_cast<uint8_t>(value[1]));
  const int32_t d2 = HexDigitValue(static_cast<uint8_t>(value[2]));
  if (d0 < 0 || d1 < 0 || d2 < 0)
    return 0;
  // "01A," gives 26 pairs, so 52 characters: the value needs at least 56 bytes and the output 53.
  const uint32_t pairs = static_cast<uint32_t>(d0 * 256 + d1 * 16 + d2);
  const uint32_t characters = 2 * pairs;
  if (valueLength < characters + kPliHeaderLength)
    return 0;
  if (outputSize < characters + 1) {
    *dataLength = characters + 1;
    return StoreFailure(handle, PU_ERR_BUFFER_TOO_SMALL);
  }
  // This clearing also supplies the terminator after the copied characters.
  std::memset(output, 0, outputSize);
  std::memcpy(output, value + kPliHeaderLength, characters);
  *dataLength = characters;
  return 1;
}

}  // namespace tlmpu
