// puGetMDL and puGetVER: one field of the device ID the transport reports,
// read without any exchange with the printer.
#include "base/port_handle.h"
#include "frame/exchange_failure.h"
#include "identity/device_id_text.h"
#include "identity/extract_field.h"
#include "platform/win32.h"
#include "tlmpu/tlmpu.h"

using namespace tlmpu;

namespace {

uint32_t GetDeviceIdField(PortHandle* handle, const char* key, char* output, uint32_t outputSize,
                          uint32_t* outLength) {
  if (handle == nullptr || output == nullptr || outputSize == 0 || outLength == nullptr)
    return FailWith(handle, PU_ERR_INVALID_ARGUMENT);
  *outLength = 0;
  // The reason when a step below fails without storing one of its own.
  StoreFailure(handle, PU_ERR_REQUEST_FAILED);
  DeviceIdText id;
  if (ReadDeviceIdText(handle, &id) &&
      ExtractField(handle, key, id.bytes, id.length, output, outputSize, outLength))
    return 1;
  return FailAfterRefresh(handle);
}

}  // namespace

extern "C" uint32_t PU_CALL puGetMDL(PortHandle* handle, char* output, uint32_t outputSize,
                                     uint32_t* outLength) {
  return GetDeviceIdField(handle, "MDL", output, outputSize, outLength);
}

extern "C" uint32_t PU_CALL puGetVER(PortHandle* handle, char* output, uint32_t outputSize,
                                     uint32_t* outLength) {
  return GetDeviceIdField(handle, "VER", output, outputSize, outLength);
}
