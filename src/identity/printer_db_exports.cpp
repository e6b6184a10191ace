// puSearchPrinterDB and puIsPLI: the model database and the PLI test over
// the device ID the printer reports now. Neither touches the handle's
// command-set cache.
#include "identity/command_sets.h"
#include "identity/device_id_text.h"
#include "identity/model_lookup.h"
#include "tlmpu/tlmpu.h"

using namespace tlmpu;

extern "C" uint32_t PU_CALL puSearchPrinterDB(PortHandle* handle, const PrinterDbEntry* table,
                                              uint32_t count) {
  DeviceIdText id;
  if (!ReadDeviceIdText(handle, &id))
    return PU_MODEL_UNKNOWN;
  return SearchPrinterDatabases(id.text(), table, count);
}

extern "C" uint32_t PU_CALL puIsPLI(PortHandle* handle) {
  DeviceIdText id;
  if (!ReadDeviceIdText(handle, &id))
    return 0;
  if (HasPliCommand(id.text(), true))
    return 1;
  return HasIvecPliCommand(id.text());
}
