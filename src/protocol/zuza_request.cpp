#include "protocol/zuza_request.h"

#include <cstring>

#include "base/port_handle.h"
#include "frame/whole_write.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu {

uint32_t BuildZuzaRequestFrame(const char* command, uint32_t length, uint8_t* frame) {
  const uint32_t count = length + 5;
  const uint32_t fieldLength = length + 3;
  frame[0] = 0x1B;
  frame[1] = '[';
  frame[2] = 'K';
  frame[3] = static_cast<uint8_t>(count & 0xFF);
  frame[4] = static_cast<uint8_t>(count >> 8);
  frame[5] = 0x00;
  frame[6] = 0x1E;
  frame[7] = static_cast<uint8_t>(fieldLength >> 8);
  frame[8] = static_cast<uint8_t>(fieldLength & 0xFF);
  std::memcpy(frame + 9, command, length);
  frame[9 + length] = ';';
  frame[10 + length] = '\0';
  return length + kZuzaFrameOverhead;
}

uint32_t SendZuzaRequest(PortHandle* handle, const char* command) {
  const size_t length = std::strlen(command);
  if (length > kZuzaMaxCommandLength) {
    return StoreFailure(handle, PU_ERR_INVALID_ARGUMENT);
  }
  uint32_t frameLength =
      BuildZuzaRequestFrame(command, static_cast<uint32_t>(length), handle->commandBuffer);
  return WriteWhole(handle, handle->commandBuffer, frameLength, kZuzaWriteTimeoutMs);
}

}  // namespace tlmpu
