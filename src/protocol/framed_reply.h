// Reading one length-prefixed ZUZA reply in chunks, on ports whose reads
// may return a reply piece by piece.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

inline constexpr uint32_t kFramedReadChunk = 4096;
inline constexpr uint32_t kFramedReadLimitMs = 20000;
inline constexpr uint32_t kFramedReadEmptyLimit = 8;
inline constexpr uint32_t kFramedReadEmptyPauseMs = 100;

// Reads chunks of up to 4096 bytes with puRead (passing `timeoutArgument`)
// and appends them to `buffer` until the bytes received, the two-byte
// big-endian length prefix included, reach that length. 1 with their count
// in *count. 0 with PU_ERR_FAILED in lastError when a read fails, a first
// chunk is shorter than 3 bytes, the reply would exceed `capacity`, more
// than 8 reads in a row bring nothing (100 ms apart), or 20000 ms pass.
uint32_t ReadFramedReply(PortHandle* handle, uint8_t* buffer, uint32_t capacity, uint32_t* count,
                         uint32_t timeoutArgument);

}  // namespace tlmpu
