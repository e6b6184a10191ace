// The built-in printer database: the maker's models as they name themselves
// in the MDL field of their device ID, with the flags puSearchPrinterDB
// returns for them.
#pragma once

#include <cstdint>

#include "tlmpu/tlmpu.h"

namespace tlmpu {

// Rows including the terminator (empty name, flags 0) that ends the table.
constexpr int32_t kBuiltInPrinterRows = 128;

// Order matters: the first row whose name matches wins, and two names occur
// twice when letter case is ignored.
extern const PrinterDbEntry kBuiltInPrinterTable[];

}  // namespace tlmpu
