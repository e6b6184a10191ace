// The ZUZA request frame: ESC '[' 'K', the count of the bytes after it
// (L + 5, little-endian), 0x00, 0x1E, the length of itself, the command and
// the ';' (L + 3, big-endian), the command of L bytes and ';'.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

inline constexpr uint32_t kZuzaFrameOverhead = 10;
// The longest command whose frame and the zero after it fit the 4096-byte
// command buffer.
inline constexpr uint32_t kZuzaMaxCommandLength = 4085;
inline constexpr uint32_t kZuzaWriteTimeoutMs = 3000;

// Writes the frame for the `length` bytes of `command` and a zero after it
// into `frame`, which must hold length + kZuzaFrameOverhead + 1 bytes;
// gives the frame's length (the zero not counted).
uint32_t BuildZuzaRequestFrame(const char* command, uint32_t length, uint8_t* frame);

// Builds the frame in the handle's commandBuffer and writes it. 0 with
// PU_ERR_INVALID_ARGUMENT in lastError for a command too long for the
// buffer; a failed write leaves the transport's code there. The thread's
// last error is left to the caller.
uint32_t SendZuzaRequest(PortHandle* handle, const char* command);

}  // namespace tlmpu
