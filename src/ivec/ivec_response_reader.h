// Reading one IVEC response document from the port into the handle's
// responseBuffer, and the polling the job functions share.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

inline constexpr uint32_t kIvecReadChunk = 4096;
inline constexpr uint32_t kIvecPollPasses = 100;
inline constexpr uint32_t kIvecPollLimitMs = 4000;
inline constexpr uint32_t kIvecOtherAnswerPauseMs = 100;

// Reads one document into the zero-filled responseBuffer: a first chunk
// that must begin "<?xml ", then, while each chunk was a full 4096 bytes,
// further chunks until "</cmd>" has arrived or the buffer is full (16
// chunks). 1 with the document's length in *length when "</cmd>" is in it.
// Stores PU_ERR_REQUEST_FAILED in lastError first.
uint32_t IvecReadResponse(PortHandle* handle, uint32_t* length);

// One parse of a response document: 1 for the awaited answer; otherwise 0
// with *otherResponse 1 when the document answers another operation.
using IvecResponseCheck = uint32_t (*)(const char* document, uint32_t length,
                                       uint32_t* otherResponse, void* context);

// Reads and checks documents until the awaited answer (1), a document that
// fails as the awaited kind or a failed read (0). Another operation's answer
// is skipped after a 100 ms pause. At most 100 passes, and none begins once
// more than 4000 ms have passed since the first.
uint32_t IvecPollResponses(PortHandle* handle, IvecResponseCheck check, void* context);

}  // namespace tlmpu
