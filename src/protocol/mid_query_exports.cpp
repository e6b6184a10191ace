// puGetMID: the printer's MID value, asked with the ZUZA command "MID".
#include "tlmpu/tlmpu.h"

extern "C" uint32_t PU_CALL puGetMID(PortHandle* handle, char* output, uint32_t outputSize,
                                     uint32_t* outLength) {
  return pulowGetZUZA(handle, "MID", output, outputSize, outLength);
}
