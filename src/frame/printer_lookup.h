// The printer lookup of puOpen and puOpenW (open_by_name_exports.cpp), in
// printer_lookup.cpp.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct PortHandle;

namespace tlmpu {

// Asks the print spooler for the printer's level-2 information (kept in the
// handle's printerInfo), takes its port name into portName and checks the
// printer's attributes. Exactly one of the names is given: the 8-bit one or
// the UTF-16 one. The printer handle is closed again on every path. 0 with
// the reason in lastError: PU_ERR_FAILED (printer not opened, information
// not obtained), PU_ERR_NO_MEMORY, PU_ERR_UNSUPPORTED_PORT (or _PLATFORM),
// PU_ERR_BIDI_DISABLED, PU_ERR_PRINTER_OFFLINE.
uint32_t LookUpPrinterPort(PortHandle* handle, const char* name, const WCHAR* wideName);

}  // namespace tlmpu
