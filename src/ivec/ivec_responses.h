// Parsers of the four IVEC responses the system reads. Each works on its
// own copy of the document (the caller's bytes are not touched) and gives 1
// for the awaited answer with "OK", else 0.
//
// `otherResponse` tells the two kinds of 0 apart: 1 when the document is a
// well-formed answer to another operation (or to another vendor command),
// so the caller should read the next document; 0 when it was the awaited
// answer and failed ("NG" or any word but "OK"), was malformed, lacked a
// field, or memory ran out. A missing pointer, or a zero length or buffer
// size, gives 0 with nothing written, `otherResponse` included.
#pragma once

#include <cstdint>

namespace tlmpu {

// StartJobResponse: copies the job id (1 to jobIdSize - 1 characters) into
// the zero-filled buffer with its terminator and its length into
// `jobIdLength`. An id that does not fit fails and leaves the buffer alone.
uint32_t IvecParseStartJobResponse(const char* document, uint32_t length, char* jobId,
                                   uint32_t jobIdSize, uint32_t* jobIdLength,
                                   uint32_t* otherResponse);

// EndJobResponse: 1 for "OK".
uint32_t IvecParseEndJobResponse(const char* document, uint32_t length, uint32_t* otherResponse);

// VendorCmdResponse to ModeShift: 1 when both the response and the
// ijresponse say "OK". Another ijoperation is another command's answer.
uint32_t IvecParseVendorCmdResponse(const char* document, uint32_t length, uint32_t* otherResponse);

// GetStatusResponse: copies the first NumberOfBytes characters of ReadData,
// as the document holds them, into the zero-filled buffer with a
// terminator, and that count into `count`. ReadData must be at least that
// long and shorter than the buffer. NumberOfBytes must be a text of 1 to
// 127 bytes whose leading decimal number is above 0.
uint32_t IvecParseGetStatusResponse(const char* document, uint32_t length, char* status,
                                    uint32_t statusSize, uint32_t* count, uint32_t* otherResponse);

}  // namespace tlmpu
