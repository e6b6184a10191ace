// The PLI value a printer delivers in its "PLI" status field: three
// hexadecimal digits n, a comma, then 2n data characters.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// 0-9 for '0'-'9', 10-15 for 'A'-'F' and 'a'-'f', -1 otherwise; only the
// low 8 bits of `character` count.
int32_t HexDigitValue(uint32_t character);

// Checks the value's own length header and copies its 2n data characters.
// 1: `output` zero-filled over `outputSize`, the data and a zero,
//    *dataLength = 2n.
// 0 with *dataLength = 0 and lastError untouched: the header is malformed or
//    the data is shorter than announced.
// 0 with PU_ERR_BUFFER_TOO_SMALL in lastError and *dataLength = 2n + 1 (the
//    size needed, terminator included): the output cannot take the data.
uint32_t ParsePliValue(PortHandle* handle, const char* value, uint32_t valueLength, char* output,
                       uint32_t outputSize, uint32_t* dataLength);

}  // namespace tlmpu
