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
inline constexpr uint32_t kIvecNotYetPauseMs = 100;

// Reads one document into the zero-filled responseBuffer: what the last
// read brought past the document before (held in the handle) comes first,
// then chunks of the port. The document must begin "<?xml "; further
// chunks follow while each was a full 4096 bytes (or, on a port whose
// reads return at once, until "</cmd>"), within the buffer (16 chunks).
// 1 with the document's length, up to and with "</cmd>", in *length. Line
// ends and blanks after "</cmd>" end the document; what follows them is
// held for the next read. Stores PU_ERR_REQUEST_FAILED in lastError first.
uint32_t IvecReadResponse(PortHandle* handle, uint32_t* length);

// One parse of a response document: 1 for the awaited answer; otherwise 0
// with *otherResponse 1 when the document answers another operation.
using IvecResponseCheck = uint32_t (*)(const char* document, uint32_t length,
                                       uint32_t* otherResponse, void* context);

// Reads and checks documents until the awaited answer (1), a document that
// fails as the awaited kind or a failed read (0). Another operation's answer
// is skipped after a 100 ms pause; a read that brings nothing (the printer
// is still working) is followed by a 100 ms pause and another pass. At most
// 100 passes, and none begins once more than 4000 ms have passed since the
// first. With `heardNothing`, tells whether not a byte came from the port.
uint32_t IvecPollResponses(PortHandle* handle, IvecResponseCheck check, void* context,
                           bool* heardNothing = nullptr);

}  // namespace tlmpu
