#include "ivec/ivec_response_reader.h"

#include <cstring>

#include "base/dirty_fill.h"
#include "base/port_handle.h"
#include "frame/port_route.h"
#include "platform/win32.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu {
namespace {

constexpr char kDocumentStart[] = "<?xml ";
constexpr char kDocumentEnd[] = "</cmd>";
constexpr uint32_t kDocumentStartLength = sizeof kDocumentStart - 1;
constexpr uint32_t kDocumentEndLength = sizeof kDocumentEnd - 1;

enum class ReadOutcome {
  kDocument,  // a whole document is at the start of responseBuffer
  kNotYet,    // the port had nothing (more) to give; what came is held
  kFailed,
};

// Where the first "</cmd>" in the data ends, or 0 when there is none.
uint32_t DocumentEnd(const char* data, uint32_t length) {
  for (uint32_t at = 0; at + kDocumentEndLength <= length; ++at) {
    if (std::memcmp(data + at, kDocumentEnd, kDocumentEndLength) == 0)
      return at + kDocumentEndLength;
  }
  return 0;
}

// Whether the data is "<?xml " or a beginning of it.
bool BeginsDocument(const char* data, uint32_t length) {
  const uint32_t compared = length < kDocumentStartLength ? length : kDocumentStartLength;
  return std::memcmp(data, kDocumentStart, compared) == 0;
}

// What a printer may send after a document's end: line ends and blanks.
bool EndsDocument(char c) {
  return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\0';
}

uint32_t SkipDocumentEnding(const char* data, uint32_t from, uint32_t length) {
  while (from < length && EndsDocument(data[from]))
    ++from;
  return from;
}

// Zero-fills responseBuffer from `from` on (what lies past its dirty mark
// is zero already).
void ClearResponseBuffer(PortHandle* handle, uint32_t from) {
  FillDirtyFrom(handle->responseBuffer, from, &handle->responseDirtyEnd);
}

// Brings the bytes held from the last read to the front of the otherwise
// zero-filled buffer; their count.
uint32_t TakeHeldBytes(PortHandle* handle) {
  const uint32_t held = handle->ivecHeldLength;
  if (held != 0 && handle->ivecHeldOffset != 0)
    std::memmove(handle->responseBuffer, handle->responseBuffer + handle->ivecHeldOffset, held);
  handle->ivecHeldOffset = 0;
  handle->ivecHeldLength = 0;
  ClearResponseBuffer(handle, held);
  return held;
}

void HoldBytes(PortHandle* handle, uint32_t from, uint32_t length) {
  handle->ivecHeldOffset = length != 0 ? from : 0;
  handle->ivecHeldLength = length;
}

// Line ends and blanks at the front are no part of a document: alone they
// are nothing yet; before a document they are the end of the one before it
// (dropped) when they hold a line end or follow the document this handle
// read last. The count left.
uint32_t DropEndingOfLastDocument(PortHandle* handle, uint32_t total) {
  const uint32_t skip = SkipDocumentEnding(handle->responseBuffer, 0, total);
  if (skip == total) {
    ClearResponseBuffer(handle, 0);
    return 0;
  }
  const bool lineEnd = std::memchr(handle->responseBuffer, '\n', skip) != nullptr ||
                       std::memchr(handle->responseBuffer, '\r', skip) != nullptr;
  if (handle->ivecAfterDocument == 0 && !lineEnd)
    return total;
  handle->ivecAfterDocument = 0;
  if (skip != 0) {
    std::memmove(handle->responseBuffer, handle->responseBuffer + skip, total - skip);
    ClearResponseBuffer(handle, total - skip);
  }
  return total - skip;
}

// The document ends at `end`; what follows it, past its line ends and
// blanks, is the start of the next one and is held for the next read.
void CompleteDocument(PortHandle* handle, uint32_t end, uint32_t total) {
  const uint32_t next = SkipDocumentEnding(handle->responseBuffer, end, total);
  HoldBytes(handle, next, total - next);
  handle->ivecAfterDocument = next == total ? 1 : 0;
}

// One document from the held bytes and the port. The first read always
// happens unless a whole document is held; further reads follow a full
// chunk, and, on a port whose reads return at once (a port monitor, the
// network library) or for a document begun in held bytes, any chunk that
// did not complete the document. On the class driver a short chunk is a
// whole transfer, so a document it does not complete has failed. A read
// of nothing, or of only the line ends of the last document, is "not yet".
ReadOutcome ReadDocument(PortHandle* handle, uint32_t* length, bool* gotBytes) {
  uint32_t total = TakeHeldBytes(handle);
  *gotBytes = *gotBytes || total != 0;
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  auto* buffer = reinterpret_cast<uint8_t*>(handle->responseBuffer);
  const bool readsReturnAtOnce = RoutePort(handle) != PortRoute::kUsb;
  const bool begunInHeldBytes = total != 0;
  bool read = false;
  uint32_t chunk = 0;
  for (;;) {
    total = DropEndingOfLastDocument(handle, total);
    if (total == 0 && read)
      return ReadOutcome::kNotYet;
    if (total != 0) {
      if (!BeginsDocument(handle->responseBuffer, total))
        return ReadOutcome::kFailed;
      if (const uint32_t end = DocumentEnd(handle->responseBuffer, total)) {
        CompleteDocument(handle, end, total);
        *length = end;
        return ReadOutcome::kDocument;
      }
    }
    const bool readOn = !read || chunk == kIvecReadChunk || readsReturnAtOnce || begunInHeldBytes;
    if (!readOn || total + kIvecReadChunk > sizeof handle->responseBuffer)
      return ReadOutcome::kFailed;
    NoteWritten(&handle->responseDirtyEnd, total + kIvecReadChunk);
    if (!puRead(handle, buffer + total, kIvecReadChunk, &chunk, 0))
      return ReadOutcome::kFailed;
    read = true;
    *gotBytes = *gotBytes || chunk != 0;
    if (chunk == 0) {
      HoldBytes(handle, 0, total);
      return ReadOutcome::kNotYet;
    }
    total += chunk;
  }
}

uint32_t PollResponses(PortHandle* handle, IvecResponseCheck check, void* context, bool* gotBytes) {
  const DWORD start = GetTickCount();
  for (uint32_t pass = 0; pass < kIvecPollPasses; ++pass) {
    // Tested before each pass only: a pass that has begun runs to its end.
    if (static_cast<DWORD>(GetTickCount() - start) > kIvecPollLimitMs)
      return 0;
    uint32_t length = 0;
    const ReadOutcome outcome = ReadDocument(handle, &length, gotBytes);
    if (outcome == ReadOutcome::kFailed)
      return 0;
    if (outcome == ReadOutcome::kNotYet) {
      Sleep(kIvecNotYetPauseMs);
      continue;
    }
    uint32_t otherResponse = 0;
    if (check(handle->responseBuffer, length, &otherResponse, context))
      return 1;
    if (otherResponse == 0)
      return 0;
    Sleep(kIvecOtherAnswerPauseMs);
  }
  return 0;
}

}  // namespace

uint32_t IvecReadResponse(PortHandle* handle, uint32_t* length) {
  if (handle == nullptr || length == nullptr)
    return 0;
  bool gotBytes = false;
  return ReadDocument(handle, length, &gotBytes) == ReadOutcome::kDocument ? 1 : 0;
}

uint32_t IvecPollResponses(PortHandle* handle, IvecResponseCheck check, void* context,
                           bool* heardNothing) {
  bool gotBytes = false;
  const uint32_t answered = PollResponses(handle, check, context, &gotBytes);
  if (heardNothing != nullptr)
    *heardNothing = !gotBytes;
  return answered;
}

}  // namespace tlmpu
