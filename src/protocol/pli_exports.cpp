// PLI retrieval: puGetPLI fetches the "PLI" status field and checks its own
// length header; puGetPLIAuto and puGetPLISilent first make sure the printer
// supports PLI and is in a state to deliver it, judged from its device ID
// and from the status report it has pending.
#include "base/heap_block.h"
#include "base/port_handle.h"
#include "frame/exchange_failure.h"
#include "identity/command_set_cache.h"
#include "base/find_text.h"
#include "ivec/ivec_channel.h"
#include "protocol/pli_value.h"
#include "tlmpu/tlmpu.h"

using namespace tlmpu;

namespace {

constexpr uint32_t kPliWorkSize = 8320;       // the longest value, 8194, with room
constexpr uint32_t kGateBufferSize = 4097;    // a 4096-byte report and its zero
constexpr uint32_t kGateDeviceIdSize = 1024;  // as every device ID reader asks
constexpr uint32_t kReportReadSize = 4096;
constexpr uint32_t kReportLengthPrefix = 2;

bool Has(const char* text, const char* token) {
  return FindText(text, token) != -1;
}

// A refusal of the gate: the code stays in the handle, the port is left as
// it is and the caller's buffer is not touched.
uint32_t Refuse(PortHandle* handle, uint32_t code) {
  return StoreFailure(handle, code);
}

// The printer's pending status report, read without sending a request: an
// IVECPLI printer delivers it as a status response, the others raw behind a
// two-byte length prefix. Null with the refusal stored.
const char* ReadPendingReport(PortHandle* handle, char* buffer) {
  uint32_t count = 0;
  if (IsIvecPli(handle, buffer)) {
    if (!IvecReadStatus(handle, buffer, kReportReadSize, &count)) {
      Refuse(handle, PU_ERR_REQUEST_FAILED);
      return nullptr;
    }
    return buffer;
  }
  if (!puRead(handle, reinterpret_cast<uint8_t*>(buffer), kReportReadSize, &count, 0) ||
      count < kReportLengthPrefix + 1) {
    Refuse(handle, PU_ERR_REQUEST_FAILED);
    return nullptr;
  }
  buffer[count] = '\0';
  return buffer + kReportLengthPrefix;
}

uint32_t GateAndFetch(PortHandle* handle, char* buffer, char* output, uint32_t outputSize,
                      uint32_t* outLength, bool reclassify) {
  uint32_t idLength = 0;
  if (!puDeviceID(handle, reinterpret_cast<uint8_t*>(buffer), kGateDeviceIdSize, &idLength))
    return Refuse(handle, PU_ERR_REQUEST_FAILED);
  if (!IsPliCapable(handle, buffer, reclassify))
    return Refuse(handle, PU_ERR_COMMAND_SET_MISSING);
  if (Has(buffer, "STA:20;"))
    return Refuse(handle, PU_ERR_PLI_STATUS_20);
  if (Has(buffer, "STA:30;"))
    return Refuse(handle, PU_ERR_PRINTER_BUSY);
  if (!Has(buffer, "STA:10;"))
    return Refuse(handle, PU_ERR_REQUEST_FAILED);

  const char* report = ReadPendingReport(handle, buffer);
  if (report == nullptr)
    return 0;
  if (!Has(report, "DBS:NO;"))
    return Refuse(handle, PU_ERR_PRINTER_BUSY);
  if (!Has(report, "DOC:4,00,NO;"))
    return Refuse(handle,
                  Has(report, "DOC:4,00,1200;") ? PU_ERR_PLI_DOC_STATE : PU_ERR_REQUEST_FAILED);
  if (!Has(report, "DSC:NO;"))
    return Refuse(handle, PU_ERR_REQUEST_FAILED);
  return puGetPLI(handle, output, outputSize, outLength);
}

uint32_t GetPliGated(PortHandle* handle, char* output, uint32_t outputSize, uint32_t* outLength,
                     bool reclassify) {
  if (handle == nullptr || output == nullptr || outputSize == 0 || outLength == nullptr)
    return FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);
  *outLength = 0;
  // The reason when a step below fails without storing one of its own.
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  char* buffer = static_cast<char*>(AllocZeroed(kGateBufferSize));
  if (buffer == nullptr)
    return ReportStoredError(handle);
  const uint32_t result = GateAndFetch(handle, buffer, output, outputSize, outLength, reclassify);
  FreeBlock(buffer);
  return result != 0 ? result : ReportStoredError(handle);
}

}  // namespace

extern "C" uint32_t PU_CALL puGetPLI(PortHandle* handle, char* output, uint32_t outputSize,
                                     uint32_t* outLength) {
  if (handle == nullptr || output == nullptr || outputSize == 0 || outLength == nullptr)
    return FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);
  *outLength = 0;
  // The reason when a step below fails without storing one of its own.
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  char* work = static_cast<char*>(AllocZeroed(kPliWorkSize));
  if (work == nullptr)
    return ReportStoredError(handle);  // never a stale code in the thread's last error
  for (uint32_t i = 0; i < outputSize; ++i)
    output[i] = '\0';

  uint32_t valueLength = 0;
  uint32_t dataLength = 0;
  bool parsed = false;
  bool ok = pulowGetZUZALong(handle, "PLI", work, kPliWorkSize, &valueLength) != 0;
  if (ok) {
    // The exchange delivered a value; what can still fail is the value itself.
    StoreFailure(handle, PU_ERR_REQUEST_FAILED);
    parsed = true;
    ok = ParsePliValue(handle, work, valueLength, output, outputSize, &dataLength) != 0;
  }
  FreeBlock(work);
  if (ok) {
    *outLength = dataLength;
    return 1;
  }
  if (parsed && handle->lastError == PU_ERR_BUFFER_TOO_SMALL)
    *outLength = dataLength;
  // The handle keeps the reason too: the gated forms report it after us.
  return FailAfterRefresh(handle);
}

extern "C" uint32_t PU_CALL puGetPLIAuto(PortHandle* handle, char* output, uint32_t outputSize,
                                         uint32_t* outLength) {
  return GetPliGated(handle, output, outputSize, outLength, true);
}

extern "C" uint32_t PU_CALL puGetPLISilent(PortHandle* handle, char* output, uint32_t outputSize,
                                           uint32_t* outLength) {
  return GetPliGated(handle, output, outputSize, outLength, false);
}
