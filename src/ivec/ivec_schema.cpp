#include "ivec/ivec_schema.h"

// The element every field but the operation name lives in.
#define IVEC_PARAM_SET_PATH "cmd/ivec:contents/ivec:param_set servicetype=\"print\""
#define IVEC_PATH_ROW(id, path) \
  { id, path, sizeof(path) - 1 }

namespace tlmpu {

const IvecPathEntry IvecPathTable[kIvecFieldCount] = {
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

const IvecPathEntry* IvecFindFieldPath(uint32_t id) {
  // The rows stand in id order, so the row of an id is mostly its index.
  if (id < kIvecFieldCount && IvecPathTable[id].id == id)
    return &IvecPathTable[id];
  for (const IvecPathEntry& entry : IvecPathTable) {
    if (entry.id == id)
      return &entry;
  }
  return nullptr;
}

const IvecOperation IvecOperationTable[kIvecOperationCount] = {
    {"StartJob",
     IVEC_OP_START_JOB,
     IVEC_OP_START_JOB_RESPONSE,
     1,
     2,
     {IVEC_FIELD_JOB_ID, IVEC_FIELD_BIDI}},
    {"StartJobResponse",
     IVEC_OP_START_JOB_RESPONSE,
     IVEC_OP_NONE,
     0,
     2,
     {IVEC_FIELD_RESPONSE, IVEC_FIELD_JOB_ID}},
    {"EndJob", IVEC_OP_END_JOB, IVEC_OP_END_JOB_RESPONSE, 0, 1, {IVEC_FIELD_JOB_ID}},
    {"EndJobResponse", IVEC_OP_END_JOB_RESPONSE, IVEC_OP_NONE, 0, 0, {}},
    {"VendorCmd",
     IVEC_OP_VENDOR_CMD,
     IVEC_OP_VENDOR_CMD_RESPONSE,
     1,
     3,
     {IVEC_FIELD_IJOPERATION, IVEC_FIELD_IJMODE, IVEC_FIELD_JOB_ID}},
    {"VendorCmdResponse",
     IVEC_OP_VENDOR_CMD_RESPONSE,
     IVEC_OP_NONE,
     0,
     4,
     {IVEC_FIELD_RESPONSE, IVEC_FIELD_IJOPERATION, IVEC_FIELD_IJRESPONSE, IVEC_FIELD_JOB_ID}},
    {"GetStatus", IVEC_OP_GET_STATUS, IVEC_OP_GET_STATUS_RESPONSE, 0, 0, {}},
    {"GetStatusResponse",
     IVEC_OP_GET_STATUS_RESPONSE,
     IVEC_OP_NONE,
     0,
     3,
     {IVEC_FIELD_RESPONSE, IVEC_FIELD_READ_DATA, IVEC_FIELD_NUMBER_OF_BYTES}},
    {"PowerOff", IVEC_OP_POWER_OFF, IVEC_OP_NONE, 0, 1, {IVEC_FIELD_SERVICETYPE}},
};

const IvecResultCode IvecResultCodes[kIvecResultCodeCount] = {
    {kIvecResultWordOk, IVEC_RESULT_OK},
    {kIvecResultWordNg, IVEC_RESULT_NG},
};

}  // namespace tlmpu
