#include "identity/model_lookup.h"

#include <cstddef>
#include <cstring>

#include "base/bounded_format.h"
#include "base/find_text.h"
#include "identity/printer_table.h"

namespace tlmpu {
namespace {

constexpr size_t kModelTokenSize = 1024;
constexpr size_t kModelTokenOverhead = 6;  // "MDL:", ';' and the terminator
constexpr uint32_t kCallerFlagsThatCount = 0xFFFF;
constexpr uint32_t kFlagsTopByte = 0xFF000000u;

}  // namespace

bool IsTalvoDevice(const char* deviceId) {
  return FindText(deviceId, "MFG:Talvo;") != -1;
}

uint32_t LookupModel(const char* deviceId, const PrinterDbEntry* table, int32_t count) {
  if (deviceId == nullptr || !IsTalvoDevice(deviceId))
    return PU_MODEL_UNKNOWN;
  if (table == nullptr || count == 0) {
    table = kBuiltInPrinterTable;
    count = kBuiltInPrinterRows;
  }
  for (int32_t row = 0; row < count; ++row) {
    const char* name = table[row].modelName;
    // A missing name ends a caller's table like an empty one.
    if (name == nullptr || name[0] == 0)
      return 0;
    // Names too long for the token buffer are skipped, and only that much
    // of a name is ever looked at.
    const void* zero = std::memchr(name, 0, kModelTokenSize - kModelTokenOverhead + 1);
    if (zero == nullptr)
      continue;
    char token[kModelTokenSize];
    if (BoundedFormat(token, sizeof token, "MDL:%s;", name) != kFormatOk)
      continue;
    if (FindText(deviceId, token) != -1)
      return table[row].flags;
  }
  return 0;
}

bool ModelGrantsPli(uint32_t flags) {
  return (flags & kFlagsTopByte) == 0 && (flags & PU_MODEL_PLI) != 0;
}

uint32_t SearchPrinterDatabases(const char* deviceId, const PrinterDbEntry* table, uint32_t count) {
  if (table != nullptr && count != 0) {
    uint32_t flags = LookupModel(deviceId, table, static_cast<int32_t>(count));
    if ((flags & kCallerFlagsThatCount) != 0)
      return flags;
  }
  return LookupModel(deviceId, nullptr, 0);
}

}  // namespace tlmpu
