#include "ivec/ivec_schema.h"

namespace tlmpu {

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
