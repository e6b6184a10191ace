#include "protocol/zuza_replies.h"

#include <cstring>

#include "base/dirty_fill.h"
#include "base/heap_block.h"
#include "base/port_handle.h"
#include "identity/extract_field.h"
#include "ivec/ivec_channel.h"
#include "platform/win32.h"
#include "protocol/framed_reply.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu {
namespace {

// Room for the longest reply and a zero that always follows it.
constexpr uint32_t kWorkBufferSize = kZuzaLongReplyCapacity + 1;

// Reads whose only purpose is to empty the port. Their outcome, a time-out
// on a port with nothing left included, says nothing about the exchange, so
// the handle keeps the code it had.
void DrainPort(PortHandle* handle, uint32_t reads) {
  const uint32_t code = handle->lastError;
  for (uint32_t i = 0; i < reads; ++i) {
    uint32_t got = 0;
    puRead(handle, handle->commandBuffer, kZuzaDiscardReadSize, &got, 0);
  }
  StoreFailure(handle, code);
}

using ReplyRead = uint32_t (*)(PortHandle* handle, char* buffer, uint32_t capacity,
                               uint32_t* count);

uint32_t ReadFramed(PortHandle* handle, char* buffer, uint32_t capacity, uint32_t* count) {
  return ReadFramedReply(handle, reinterpret_cast<uint8_t*>(buffer), capacity, count, 0);
}

// The loop ReadReplyLong and ReadReplyIvec share.
uint32_t ReadReplyInTries(PortHandle* handle, const char* command, char* output,
                          uint32_t outputSize, uint32_t* outLength, ReplyRead read) {
  *outLength = 0;
  StoreFailure(handle, PU_ERR_FAILED);
  auto* work = static_cast<char*>(AllocZeroed(kWorkBufferSize));
  if (work == nullptr)
    return 0;
  uint32_t found = 0;
  uint32_t dirtyEnd = 0;  // the block comes zero-filled
  for (uint32_t attempt = 0; attempt < kZuzaReadTries; ++attempt) {
    if (attempt != 0)
      Sleep(kZuzaLongTryPauseMs);
    FillDirty(work, &dirtyEnd);
    uint32_t count = 0;
    NoteWritten(&dirtyEnd, kZuzaLongReplyCapacity);
    if (!read(handle, work, kZuzaLongReplyCapacity, &count))
      break;
    if (ExtractField(handle, command, work, count, output, outputSize, outLength)) {
      found = 1;
      break;
    }
    if (handle->lastError == PU_ERR_BUFFER_TOO_SMALL)
      break;
  }
  FreeBlock(work);
  return found;
}

}  // namespace

uint32_t ReadReplyDirect(PortHandle* handle, const char* command, char* output, uint32_t outputSize,
                         uint32_t* outLength) {
  for (uint32_t attempt = 0; attempt < kZuzaReadTries; ++attempt) {
    if (attempt != 0)
      Sleep(kZuzaDirectTryPauseMs);
    std::memset(handle->commandBuffer, 0, sizeof handle->commandBuffer);
    uint32_t count = 0;
    if (!puRead(handle, handle->commandBuffer, kZuzaDirectReadSize, &count, 0))
      return 0;
    const uint32_t announced =
        static_cast<uint32_t>(handle->commandBuffer[0]) << 8 | handle->commandBuffer[1];
    if (count > 2 && announced > count) {
      // The reply did not fit one read: empty the port of the rest.
      uint32_t reads = (announced >> 12) + 1;
      DrainPort(handle, reads < kZuzaDiscardReadsMax ? reads : kZuzaDiscardReadsMax);
      return 0;
    }
    if (ExtractField(handle, command, handle->commandBuffer, count, output, outputSize,
                     outLength)) {
      DrainPort(handle, 1);
      return 1;
    }
    if (handle->lastError == PU_ERR_BUFFER_TOO_SMALL) {
      DrainPort(handle, 1);
      return 0;
    }
  }
  return 0;
}

uint32_t ReadReplyLong(PortHandle* handle, const char* command, char* output, uint32_t outputSize,
                       uint32_t* outLength) {
  return ReadReplyInTries(handle, command, output, outputSize, outLength, ReadFramed);
}

uint32_t ReadReplyIvec(PortHandle* handle, const char* command, char* output, uint32_t outputSize,
                       uint32_t* outLength) {
  return ReadReplyInTries(handle, command, output, outputSize, outLength, IvecReadStatus);
}

}  // namespace tlmpu
