// The IVEC message schema shared by requests and response parsers: the
// field paths, the catalogue of operations and the result words.
//
// Every message is one document with root `cmd`; `ivec:contents` holds
// `ivec:operation` (the operation name) and an `ivec:param_set` whose first
// ordinary attribute is servicetype="print" and which carries the fields.
// Paths use the table prefixes of XmlNamespaceTable.
#pragma once

#include <cstdint>

namespace tlmpu {

enum IvecFieldId : uint32_t {
  IVEC_FIELD_OPERATION = 0,
  IVEC_FIELD_BIDI = 1,
  IVEC_FIELD_IJOPERATION = 2,
  IVEC_FIELD_IJMODE = 3,
  IVEC_FIELD_READ_DATA = 4,
  IVEC_FIELD_NUMBER_OF_BYTES = 5,
  IVEC_FIELD_RESPONSE = 6,
  IVEC_FIELD_JOB_ID = 7,
  IVEC_FIELD_IJRESPONSE = 8,
  IVEC_FIELD_SERVICETYPE = 9,  // the attribute value, quotes included
};

struct IvecPathEntry {
  uint32_t id;  // IVEC_FIELD_*
  const char* path;
  uint32_t pathLength;
};

inline constexpr uint32_t kIvecFieldCount = 10;
extern const IvecPathEntry IvecPathTable[kIvecFieldCount];

// The table row for a field id, or null for an id outside the table.
const IvecPathEntry* IvecFindFieldPath(uint32_t id);

enum IvecOperationId : uint32_t {
  IVEC_OP_NONE = 0,
  IVEC_OP_START_JOB = 1,
  IVEC_OP_START_JOB_RESPONSE = 2,
  IVEC_OP_END_JOB = 3,
  IVEC_OP_END_JOB_RESPONSE = 4,
  IVEC_OP_VENDOR_CMD = 5,
  IVEC_OP_VENDOR_CMD_RESPONSE = 6,
  IVEC_OP_GET_STATUS = 7,
  IVEC_OP_GET_STATUS_RESPONSE = 8,
  IVEC_OP_POWER_OFF = 9,
};

inline constexpr uint32_t kIvecOperationMaxFields = 4;

// Reference data: the channel's operations as the printers know them. No
// code looks anything up here; requests and parsers carry their own field
// lists, and GetStatus and PowerOff are never sent.
struct IvecOperation {
  const char* name;
  uint32_t id;          // IVEC_OP_*
  uint32_t answeredBy;  // IVEC_OP_* of the answer, IVEC_OP_NONE for none
  uint32_t flag;
  uint32_t fieldCount;
  uint32_t fieldIds[kIvecOperationMaxFields];  // IVEC_FIELD_* its param_set carries
};

inline constexpr uint32_t kIvecOperationCount = 9;
extern const IvecOperation IvecOperationTable[kIvecOperationCount];

// The words of an `ivec:response` or `vtl:ijresponse` field. Only the two
// bytes "OK" count as success; "NG" and every other value are failure.
enum IvecResult : int32_t {
  IVEC_RESULT_OK = 1,
  IVEC_RESULT_NG = -1,
};

inline constexpr char kIvecResultWordOk[] = "OK";
inline constexpr char kIvecResultWordNg[] = "NG";

struct IvecResultCode {
  const char* word;
  int32_t result;  // IVEC_RESULT_*
};

inline constexpr uint32_t kIvecResultCodeCount = 2;
extern const IvecResultCode IvecResultCodes[kIvecResultCodeCount];

}  // namespace tlmpu
