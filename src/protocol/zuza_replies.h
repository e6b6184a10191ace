// The three ways a ZUZA reply is read, each trying up to 8 times until the
// field named by the command is found, then copied with ExtractField into
// the caller's output (zero-filled, the value and a zero; its length in
// *outLength). A field that is empty or too long for the output ends the
// tries at once with PU_ERR_BUFFER_TOO_SMALL and the value's length in
// *outLength.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

inline constexpr uint32_t kZuzaReadTries = 8;
inline constexpr uint32_t kZuzaDirectReadSize = 4095;
inline constexpr uint32_t kZuzaDirectTryPauseMs = 300;
inline constexpr uint32_t kZuzaDiscardReadSize = 4096;
inline constexpr uint32_t kZuzaDiscardReadsMax = 10;
inline constexpr uint32_t kZuzaLongReplyCapacity = 16384;
inline constexpr uint32_t kZuzaLongTryPauseMs = 500;

// A printer on a local USB port: one read of 4095 bytes into commandBuffer
// per try, 300 ms between tries. A reply whose length prefix exceeds what
// the read brought is drained (4096-byte reads, at most 10) and fails; a
// found value is followed by one read that drains any remainder. Fields not
// found after the last try: PU_ERR_REQUEST_FAILED stays in lastError.
uint32_t ReadReplyDirect(PortHandle* handle, const char* command, char* output, uint32_t outputSize,
                         uint32_t* outLength);

// A printer on any other port: one framed reply (ReadFramedReply) per try,
// 500 ms between tries. Fails with PU_ERR_FAILED.
uint32_t ReadReplyLong(PortHandle* handle, const char* command, char* output, uint32_t outputSize,
                       uint32_t* outLength);

// An IVEC printer inside a job: the status text of one GetStatusResponse
// (IvecReadStatus) per try, 500 ms between tries.
uint32_t ReadReplyIvec(PortHandle* handle, const char* command, char* output, uint32_t outputSize,
                       uint32_t* outLength);

}  // namespace tlmpu
