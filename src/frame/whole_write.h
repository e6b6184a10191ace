// A request written whole: a transport may take less than it was given (a
// network library whose socket buffer is full, a port monitor), and a
// request the printer gets only in part is never answered.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// Writes the `length` bytes with puWrite, each call with `timeout`, handing
// the transport what it has not taken yet until it has taken all. 1 when it
// has; 0 when a write failed (its code stays in the handle) or took nothing.
uint32_t WriteWhole(PortHandle* handle, const uint8_t* data, uint32_t length, uint32_t timeout);

}  // namespace tlmpu
