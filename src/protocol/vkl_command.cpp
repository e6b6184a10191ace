// pulowSendVKL: one block of VKL command text, wrapped in its escape
// sequence and the language's start and end lines, written to the port. No
// reply is read.
#include <cstring>

#include "frame/port_handle.h"
#include "tlmpu/tlmpu.h"

using namespace tlmpu;

namespace {

// ESC [ K, the count 2 little-endian, 0x00, the function byte 0x1F, then the
// start line.
constexpr uint8_t kVklHeader[] = {0x1B, '[', 'K', 0x02, 0x00, 0x00, 0x1F, 'V',
                                  'K',  'L', 'S', 'T',  'A',  'R',  'T',  '\n'};
constexpr char kVklEndLine[] = "VKLEND\n";
constexpr size_t kVklEndLineLength = sizeof kVklEndLine - 1;
constexpr size_t kVklFrameOverhead = sizeof kVklHeader + kVklEndLineLength;  // 23
constexpr uint32_t kVklWriteTimeoutMs = 3000;

}  // namespace

extern "C" uint32_t PU_CALL pulowSendVKL(PortHandle* handle, const char* command) {
  if (handle == nullptr || command == nullptr)
    return FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);
  // Bounded so that an unterminated text cannot run the length count far.
  const size_t length = strnlen(command, kCommandBufferSize);
  if (length + kVklFrameOverhead > kCommandBufferSize)
    return FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);  // the handle is not touched

  uint8_t* frame = handle->commandBuffer;
  std::memset(frame, 0, kCommandBufferSize);
  std::memcpy(frame, kVklHeader, sizeof kVklHeader);
  std::memcpy(frame + sizeof kVklHeader, command, length);
  std::memcpy(frame + sizeof kVklHeader + length, kVklEndLine, kVklEndLineLength);
  const uint32_t frameLength = static_cast<uint32_t>(length + kVklFrameOverhead);

  // The reason when the write fails without storing one of its own.
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  uint32_t written = 0;
  // A transport that took only part of the frame has not sent the command:
  // the printer would see a truncated block without its end line.
  if (puWrite(handle, frame, frameLength, &written, kVklWriteTimeoutMs) && written == frameLength)
    return 1;
  // The caller hears why the write failed, not how the refresh went.
  const uint32_t code = handle->lastError;
  puRefreshPort(handle);
  return FailWith(nullptr, code);
}
