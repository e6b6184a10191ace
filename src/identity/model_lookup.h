// The manufacturer test and the model lookup in printer databases.
#pragma once

#include <cstdint>

#include "tlmpu/tlmpu.h"

namespace tlmpu {

// Whether the device ID is one of the maker's printers ("MFG:Talvo;").
bool IsTalvoDevice(const char* deviceId);

// Flags of the first of at most `count` rows of `table` whose name is the
// whole MDL value of the device ID (letter case ignored); 0 when none is.
// A null table or a count of 0 searches the built-in database; a negative
// count matches nothing. PU_MODEL_UNKNOWN for a null or foreign device ID.
uint32_t LookupModel(const char* deviceId, const PrinterDbEntry* table, int32_t count);

// Whether flags found by LookupModel let a model deliver PLI data whatever
// its command list says.
bool ModelGrantsPli(uint32_t flags);

// The database search of puSearchPrinterDB over a device ID already read:
// the caller's table first (its answer counts only with one of the low 16
// bits set), then the built-in database.
uint32_t SearchPrinterDatabases(const char* deviceId, const PrinterDbEntry* table, uint32_t count);

}  // namespace tlmpu
