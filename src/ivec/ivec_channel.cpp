#include "ivec/ivec_channel.h"

#include <cstring>

#include "base/port_handle.h"
#include "frame/whole_write.h"
#include "ivec/ivec_requests.h"
#include "ivec/ivec_response_reader.h"
#include "ivec/ivec_responses.h"
#include "platform/win32.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu {
namespace {

constexpr uint32_t kRequestWriteTimeoutMs = 3000;
constexpr uint32_t kPauseAfterRequestMs = 10;
// Room for each request document, whose variable parts are the namespace
// domain and a job id of at most 15 characters.
constexpr uint32_t kRequestBufferSize = 1024;

using RequestFormatter = uint32_t (*)(const char* jobId, char* buffer, uint32_t size);

uint32_t WriteRequest(PortHandle* handle, const char* bytes, uint32_t length) {
  if (!WriteWhole(handle, reinterpret_cast<const uint8_t*>(bytes), length, kRequestWriteTimeoutMs))
    return 0;
  Sleep(kPauseAfterRequestMs);
  return 1;
}

// EndJob and VendorCmd: formatted for the open job and written without
// their zero byte. They are formatted in a buffer of their own:
// responseBuffer may hold what the last read brought past its document.
uint32_t SendJobRequest(PortHandle* handle, RequestFormatter format) {
  if (handle->jobId[0] == '\0')
    return 0;
  char request[kRequestBufferSize] = {};
  char jobId[kJobIdSize + 1] = {};
  std::memcpy(jobId, handle->jobId, kJobIdSize);
  uint32_t length = format(jobId, request, sizeof request);
  if (length == 0)
    return 0;
  return WriteRequest(handle, request, length);
}

// The wait for a StartJobResponse. After a StartJob that heard nothing at
// all, the printer's late answer to it may come before the answer to this
// one: the first StartJobResponse is kept aside and a second one replaces
// it; when none follows before the polling ends, the one kept aside was
// this request's own answer.
struct StartJobWait {
  PortHandle* handle;
  bool mayBeLateAnswer;
  bool keptAside;
  uint32_t keptStarted;  // what the parser gave for the one kept aside
  char keptJobId[kJobIdSize];
};

uint32_t CheckStartJob(const char* document, uint32_t length, uint32_t* otherResponse,
                       void* context) {
  auto* wait = static_cast<StartJobWait*>(context);
  PortHandle* handle = wait->handle;
  uint32_t idLength = 0;
  const uint32_t started = IvecParseStartJobResponse(
      document, length, handle->jobId, sizeof handle->jobId, &idLength, otherResponse);
  if (started == 0 && *otherResponse != 0)
    return 0;
  if (wait->mayBeLateAnswer && !wait->keptAside) {
    wait->keptAside = true;
    wait->keptStarted = started;
    std::memcpy(wait->keptJobId, handle->jobId, sizeof wait->keptJobId);
    std::memset(handle->jobId, 0, sizeof handle->jobId);
    *otherResponse = 1;
    return 0;
  }
  return started;
}

uint32_t CheckModeShift(const char* document, uint32_t length, uint32_t* otherResponse, void*) {
  return IvecParseVendorCmdResponse(document, length, otherResponse);
}

uint32_t CheckEndJob(const char* document, uint32_t length, uint32_t* otherResponse, void*) {
  return IvecParseEndJobResponse(document, length, otherResponse);
}

// Carries the caller's output pointers through the single context pointer of IvecPollResponses. It
// can live on the stack because polling ends before IvecReadStatus returns.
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
  char request[kRequestBufferSize];
  uint32_t length = FormatIvecStartJobRequest(request, sizeof request);
  // The StartJob document goes out with its zero byte.
  if (length == 0 || !WriteRequest(handle, request, length + 1))
    return 0;
  StartJobWait wait{handle, handle->ivecStartJobOwed != 0, false, 0, {}};
  bool heardNothing = false;
  uint32_t started = IvecPollResponses(handle, CheckStartJob, &wait, &heardNothing);
  if (started == 0 && wait.keptAside) {
    std::memcpy(handle->jobId, wait.keptJobId, sizeof handle->jobId);
    started = wait.keptStarted;
    StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  }
  // A StartJob the printer did not answer with a single byte may still be
  // answered, late.
  handle->ivecStartJobOwed = heardNothing ? 1 : 0;
  return started;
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
