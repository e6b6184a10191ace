#include "ivec/ivec_response_reader.h"

#include <cstring>

#include "base/dirty_fill.h"
#include "base/port_handle.h"
#include "platform/win32.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu {
namespace {

constexpr char kDocumentStart[] = "<?xml ";
constexpr char kDocumentEnd[] = "</cmd>";

bool Contains(const char* data, uint32_t length, const char* text) {
  const size_t textLength = std::strlen(text);
  for (size_t at = 0; at + textLength <= length; ++at) {
    if (std::memcmp(data + at, text, textLength) == 0)
      return true;
  }
  return false;
}

}  // namespace

uint32_t IvecReadResponse(PortHandle* handle, uint32_t* length) {
  if (handle == nullptr || length == nullptr)
    return 0;
  FillDirty(handle->responseBuffer, &handle->responseDirtyEnd);
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  auto* buffer = reinterpret_cast<uint8_t*>(handle->responseBuffer);
  uint32_t chunk = 0;
  NoteWritten(&handle->responseDirtyEnd, kIvecReadChunk);
  if (!puRead(handle, buffer, kIvecReadChunk, &chunk, 0))
    return 0;
  if (chunk < sizeof kDocumentStart - 1 ||
      std::memcmp(buffer, kDocumentStart, sizeof kDocumentStart - 1) != 0)
    return 0;
  uint32_t total = chunk;
  // A document that has already ended is not followed by another read: the
  // port would have nothing more to give and the read would only wait.
  while (chunk == kIvecReadChunk && total + kIvecReadChunk <= sizeof handle->responseBuffer &&
         !Contains(handle->responseBuffer, total, kDocumentEnd)) {
    NoteWritten(&handle->responseDirtyEnd, total + kIvecReadChunk);
    if (!puRead(handle, buffer + total, kIvecReadChunk, &chunk, 0))
      return 0;
    total += chunk;
  }
  if (!Contains(handle->responseBuffer, total, kDocumentEnd))
    return 0;
  *length = total;
  return 1;
}

uint32_t IvecPollResponses(PortHandle* handle, IvecResponseCheck check, void* context) {
  const DWORD start = GetTickCount();
  for (uint32_t pass = 0; pass < kIvecPollPasses; ++pass) {
    // Tested before each pass only: a pass that has begun runs to its end.
    if (static_cast<DWORD>(GetTickCount() - start) > kIvecPollLimitMs)
      return 0;
    uint32_t length = 0;
    if (!IvecReadResponse(handle, &length))
      return 0;
    uint32_t otherResponse = 0;
    if (check(handle->responseBuffer, length, &otherResponse, context))
      return 1;
    if (otherResponse == 0)
      return 0;
    Sleep(kIvecOtherAnswerPauseMs);
  }
  return 0;
}

}  // namespace tlmpu
