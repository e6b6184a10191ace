// The IVEC job exchange over an open port: one job is StartJob, the
// ModeShift vendor command, the caller's own traffic with status responses
// read by IvecReadStatus, and EndJob.
//
// Requests are written whole with puWrite (3000 ms each call), responses
// read with puRead (chunks of 4096 bytes, the transport's default wait) into
// the handle's responseBuffer and parsed there; what a read brings past a
// document waits there for the next read. The job id lives in the handle's
// jobId.
// None of these sets the thread's last error. Each stores
// PU_ERR_REQUEST_FAILED in the handle's lastError as it starts; a failing
// transport operation may replace it with its own code.
#pragma once

#include <cstdint>

struct PortHandle;

namespace tlmpu {

// Opens a job: empties jobId (a job still open is not ended), writes
// StartJob with its zero byte and polls for the StartJobResponse. 1 with
// the printer's job id (1 to 15 characters) in jobId.
uint32_t IvecStartJob(PortHandle* handle);

// Sends the ModeShift vendor command for the open job and polls for its
// answer; 1 when both its response and its ijresponse say "OK". 0 without
// writing anything when no job is open.
uint32_t IvecModeShift(PortHandle* handle);

// Ends the open job and polls for the EndJobResponse. Once the request is
// written, jobId is emptied whatever the answer. 0 without writing anything
// when no job is open.
uint32_t IvecEndJob(PortHandle* handle);

// Polls for the printer's next GetStatusResponse (nothing is written): 1
// with the first NumberOfBytes characters of its ReadData and a zero in
// `buffer`, NumberOfBytes in *count.
uint32_t IvecReadStatus(PortHandle* handle, char* buffer, uint32_t size, uint32_t* count);

}  // namespace tlmpu
