// pulowSendZUZA, pulowGetZUZALong and pulowGetZUZA: the ZUZA status
// exchange. The request goes inside an IVEC job to printers that announce
// IVEC; other printers get it bare and answer on the port, in one read on a
// local USB port, in chunks on any other.
#include "base/port_handle.h"
#include "frame/exchange_failure.h"
#include "base/port_names.h"
#include "identity/command_set_cache.h"
#include "ivec/ivec_channel.h"
#include "platform/win32.h"
#include "protocol/zuza_replies.h"
#include "protocol/zuza_request.h"
#include "tlmpu/tlmpu.h"

using namespace tlmpu;

namespace {

constexpr uint32_t kIvecReplyPauseMs = 500;
constexpr uint32_t kUsbReplyPauseMs = 100;
constexpr uint32_t kOtherPortReplyPauseMs = 500;

uint32_t RefuseArguments(PortHandle* handle) {
  return FailWith(handle, PU_ERR_INVALID_ARGUMENT);
}

// Start job, mode shift, request, reply, end job. A job that was started is
// always ended; if the printer does not end it, the port is reset so that
// no half-open job remains, and the exchange has failed.
uint32_t ExchangeInIvecJob(PortHandle* handle, const char* command, char* output,
                           uint32_t outputSize, uint32_t* outLength) {
  if (!IvecStartJob(handle))
    return 0;
  uint32_t read = 0;
  if (IvecModeShift(handle) && SendZuzaRequest(handle, command)) {
    Sleep(kIvecReplyPauseMs);
    read = ReadReplyIvec(handle, command, output, outputSize, outLength);
  }
  if (!IvecEndJob(handle)) {
    puInputPrime(handle);
    return 0;
  }
  return read;
}

uint32_t ExchangeBare(PortHandle* handle, const char* command, char* output, uint32_t outputSize,
                      uint32_t* outLength) {
  if (!SendZuzaRequest(handle, command))
    return 0;
  if (IsLocalUsbPortName(handle->portName) == 0) {
    Sleep(kUsbReplyPauseMs);
    return ReadReplyDirect(handle, command, output, outputSize, outLength);
  }
  Sleep(kOtherPortReplyPauseMs);
  return ReadReplyLong(handle, command, output, outputSize, outLength);
}

uint32_t GetZuza(PortHandle* handle, const char* command, char* output, uint32_t outputSize,
                 uint32_t* outLength) {
  if (handle == nullptr || command == nullptr || output == nullptr || outputSize == 0 ||
      outLength == nullptr)
    return RefuseArguments(handle);
  *outLength = 0;
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  uint32_t done = IsIvec(handle, nullptr)
                      ? ExchangeInIvecJob(handle, command, output, outputSize, outLength)
                      : ExchangeBare(handle, command, output, outputSize, outLength);
  if (done)
    return 1;
  // The handle keeps the reason too, for the PLI query that reads it after us.
  return FailAfterRefresh(handle);
}

}  // namespace

extern "C" uint32_t PU_CALL pulowSendZUZA(PortHandle* handle, const char* command) {
  if (handle == nullptr || command == nullptr)
    return RefuseArguments(handle);
  if (SendZuzaRequest(handle, command))
    return 1;
  SetLastError(handle->lastError);
  return 0;
}

extern "C" uint32_t PU_CALL pulowGetZUZALong(PortHandle* handle, const char* command, char* output,
                                             uint32_t outputSize, uint32_t* outLength) {
  return GetZuza(handle, command, output, outputSize, outLength);
}

extern "C" uint32_t PU_CALL pulowGetZUZA(PortHandle* handle, const char* command, char* output,
                                         uint32_t outputSize, uint32_t* outLength) {
  return GetZuza(handle, command, output, outputSize, outLength);
}
