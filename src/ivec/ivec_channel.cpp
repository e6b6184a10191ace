#include "ivec/ivec_channel.h"

#include <cstring>

#include "base/dirty_fill.h"
#include "base/port_handle.h"
#include "ivec/ivec_requests.h"
#include "ivec/ivec_response_reader.h"
#include "ivec/ivec_responses.h"
#include "platform/win32.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu {
namespace {

constexpr uint32_t kRequestWriteTimeoutMs = 3000;
constexpr uint32_t kPauseAfterRequestMs = 10;
// Room for the StartJob document, whose only variable part is the
// namespace domain.
constexpr uint32_t kStartJobBufferSize = 1024;

using RequestFormatter = uint32_t (*)(const char* jobId, char* buffer, uint32_t size);

uint32_t WriteRequest(PortHandle* handle, const char* bytes, uint32_t length) {
  uint32_t written = 0;
  if (!puWrite(handle, reinterpret_cast<const uint8_t*>(bytes), length, &written,
               kRequestWriteTimeoutMs))
    return 0;
  Sleep(kPauseAfterRequestMs);
  return 1;
}

// EndJob and VendorCmd: formatted for the open job into responseBuffer and
// written without their zero byte.
uint32_t SendJobRequest(PortHandle* handle, RequestFormatter format) {
  if (handle->jobId[0] == '\0')
    return 0;
  FillDirty(handle->responseBuffer, &handle->responseDirtyEnd);
  char jobId[kJobIdSize + 1] = {};
  std::memcpy(jobId, handle->jobId, kJobIdSize);
  const uint32_t size = sizeof handle->responseBuffer - 1;
  uint32_t length = format(jobId, handle->responseBuffer, size);
  // A formatter writes the text and its zero, or gives up part way.
  NoteWritten(&handle->responseDirtyEnd, length == 0 ? size : length + 1);
  if (length == 0)
    return 0;
  return WriteRequest(handle, handle->responseBuffer, length);
}

uint32_t CheckStartJob(const char* document, uint32_t length, uint32_t* otherResponse,
                       void* context) {
  auto* handle = static_cast<PortHandle*>(context);
  uint32_t idLength = 0;
  return IvecParseStartJobResponse(document, length, handle->jobId, sizeof handle->jobId, &idLength,
                                   otherResponse);
}

uint32_t CheckModeShift(const char* document, uint32_t length, uint32_t* otherResponse, void*) {
  return IvecParseVendorCmdResponse(document, length, otherResponse);
}

uint32_t CheckEndJob(const char* document, uint32_t length, uint32_t* otherResponse, void*) {
  return IvecParseEndJobResponse(document, length, otherResponse);
}

struct StatusTarget {
  char* buffer;
  uint32_t size;
  uint32_t* count;
};

uint32_t CheckStatus(const char* document, uint32_t length, uint32_t* otherResponse,
                     void* context) {
  auto* target = static_cast<StatusTarget*>(context);
  return IvecParseGetStatusResponse(document, length, target->buffer, target->size, target->count,
                                    otherResponse);
}

}  // namespace

uint32_t IvecStartJob(PortHandle* handle) {
  if (handle == nullptr)
    return 0;
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  std::memset(handle->jobId, 0, sizeof handle->jobId);
  char request[kStartJobBufferSize];
  uint32_t length = FormatIvecStartJobRequest(request, sizeof request);
  // The StartJob document goes out with its zero byte.
  if (length == 0 || !WriteRequest(handle, request, length + 1))
    return 0;
  return IvecPollResponses(handle, CheckStartJob, handle);
}

uint32_t IvecModeShift(PortHandle* handle) {
  if (handle == nullptr)
    return 0;
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  if (!SendJobRequest(handle, FormatIvecModeShiftRequest))
    return 0;
  return IvecPollResponses(handle, CheckModeShift, nullptr);
}

uint32_t IvecEndJob(PortHandle* handle) {
  if (handle == nullptr)
    return 0;
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  if (!SendJobRequest(handle, FormatIvecEndJobRequest))
    return 0;
  uint32_t ended = IvecPollResponses(handle, CheckEndJob, nullptr);
  // The job is over for this side whatever the printer answered.
  std::memset(handle->jobId, 0, sizeof handle->jobId);
  return ended;
}

uint32_t IvecReadStatus(PortHandle* handle, char* buffer, uint32_t size, uint32_t* count) {
  if (handle == nullptr || count == nullptr)
    return 0;
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  StatusTarget target{buffer, size, count};
  return IvecPollResponses(handle, CheckStatus, &target);
}

}  // namespace tlmpu
