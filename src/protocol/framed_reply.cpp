#include "protocol/framed_reply.h"

#include <cstring>

#include "base/heap_block.h"
#include "base/port_handle.h"
#include "platform/win32.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu {

uint32_t ReadFramedReply(PortHandle* handle, uint8_t* buffer, uint32_t capacity, uint32_t* count,
                         uint32_t timeoutArgument) {
  *count = 0;
  auto* chunk = static_cast<uint8_t*>(AllocZeroed(kFramedReadChunk));
  if (chunk == nullptr) {
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  const DWORD start = GetTickCount();
  uint32_t expected = 0;
  uint32_t total = 0;
  uint32_t emptyReads = 0;
  uint32_t complete = 0;
  while (static_cast<DWORD>(GetTickCount() - start) <= kFramedReadLimitMs) {
    uint32_t got = 0;
    if (!puRead(handle, chunk, kFramedReadChunk, &got, timeoutArgument))
      break;
    if (got == 0) {
      if (++emptyReads > kFramedReadEmptyLimit)
        break;
      Sleep(kFramedReadEmptyPauseMs);
      continue;
    }
    emptyReads = 0;
    if (total + got > capacity)
      break;
    std::memcpy(buffer + total, chunk, got);
    total += got;
    if (expected == 0) {
      // The length prefix and the first text byte may come in pieces.
      if (total < 3)
        continue;
      expected = static_cast<uint32_t>(buffer[0]) << 8 | buffer[1];
      if (expected > capacity)
        break;
    }
    if (expected <= total) {
      complete = 1;
      break;
    }
  }
  FreeBlock(chunk);
  if (!complete) {
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  *count = total;
  return 1;
}

}  // namespace tlmpu
