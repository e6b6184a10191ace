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
  uint32_t id;       // IVEC_FIELD_*
  const char* path;  // zero-terminated
  uint32_t pathLength;
};

inline constexpr uint32_t kIvecFieldCount = 10;

// The element every field but the operation name lives in.
#define IVEC_PARAM_SET_PATH "cmd/ivec:contents/ivec:param_set servicetype=\"print\""
#define IVEC_PATH_ROW(id, path) \
  { id, path, sizeof(path) - 1 }

// In the header, so that a parser's fixed field list can be laid out at
// compile time (IvecFieldList). The rows stand in id order.
inline constexpr IvecPathEntry IvecPathTable[kIvecFieldCount] = {
    IVEC_PATH_ROW(IVEC_FIELD_OPERATION, "cmd/ivec:contents/ivec:operation"),
    IVEC_PATH_ROW(IVEC_FIELD_BIDI, IVEC_PARAM_SET_PATH "/ivec:bidi"),
    IVEC_PATH_ROW(IVEC_FIELD_IJOPERATION, IVEC_PARAM_SET_PATH "/vtl:ijoperation"),
    IVEC_PATH_ROW(IVEC_FIELD_IJMODE, IVEC_PARAM_SET_PATH "/vtl:ijmode"),
    IVEC_PATH_ROW(IVEC_FIELD_READ_DATA, IVEC_PARAM_SET_PATH "/tijn:IJPrinterStatus/tijn:ReadData"),
    IVEC_PATH_ROW(IVEC_FIELD_NUMBER_OF_BYTES,
                  IVEC_PARAM_SET_PATH "/tijn:IJPrinterStatus/tijn:NumberOfBytes"),
    IVEC_PATH_ROW(IVEC_FIELD_RESPONSE, IVEC_PARAM_SET_PATH "/ivec:response"),
    IVEC_PATH_ROW(IVEC_FIELD_JOB_ID, IVEC_PARAM_SET_PATH "/ivec:jobID"),
    IVEC_PATH_ROW(IVEC_FIELD_IJRESPONSE, IVEC_PARAM_SET_PATH "/vtl:ijresponse"),
    IVEC_PATH_ROW(IVEC_FIELD_SERVICETYPE, "cmd/ivec:contents/ivec:param_set servicetype"),
};

#undef IVEC_PATH_ROW
#undef IVEC_PARAM_SET_PATH

// True when the row of every id is the one at its index.
constexpr bool IvecPathTableInIdOrder() {
  for (uint32_t id = 0; id < kIvecFieldCount; ++id) {
    if (IvecPathTable[id].id != id)
      return false;
  }
  return true;
}
static_assert(IvecPathTableInIdOrder(), "the path table's rows must stand in id order");

// The table row for a field id, or null for an id outside the table.
constexpr const IvecPathEntry* IvecFindFieldPath(uint32_t id) {
  return id < kIvecFieldCount ? &IvecPathTable[id] : nullptr;
}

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
