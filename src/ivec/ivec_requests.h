// The three request documents the system writes on the IVEC channel, each
// one line of ASCII text: StartJob (with the fixed job id 22360679 and
// bidi 1), EndJob and the ModeShift vendor command (both for a job id).
// The namespace URIs are those of XmlNamespaceTable.
#pragma once

#include <cstdint>

namespace tlmpu {

// The job id and bidi value of every StartJob request.
inline constexpr char kIvecStartJobId[] = "22360679";
inline constexpr char kIvecStartJobBidi[] = "1";

// Each writes its document and a terminating zero into `buffer` and gives
// the text's length without the zero; 0 when text and zero do not fit in
// `size` bytes (the buffer is then not fully written). StartJob goes on the
// wire with its zero byte, EndJob and VendorCmd without.
uint32_t FormatIvecStartJobRequest(char* buffer, uint32_t size);
uint32_t FormatIvecEndJobRequest(const char* jobId, char* buffer, uint32_t size);
uint32_t FormatIvecModeShiftRequest(const char* jobId, char* buffer, uint32_t size);

}  // namespace tlmpu
