// LookUpPrinterPort: a printer's port and attributes from the print spooler.
#include "frame/printer_lookup.h"

#include "base/heap_block.h"
#include "base/port_handle.h"

namespace tlmpu {
namespace {

// Printers that cannot talk back, or that the user has set to work
// offline, cannot be served: status and identity need the reverse channel.
uint32_t CheckPrinterAttributes(PortHandle* handle, DWORD attributes) {
  if ((handle->openFlags & PU_OPEN_SKIP_PRINTER_CHECKS) != 0)
    return 1;
  // Generation 1 never examines them.
  if (handle->platformGeneration != PU_PLATFORM_2000 &&
      handle->platformGeneration != PU_PLATFORM_XP)
    return 1;
  if ((attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) == 0)
    return StoreFailure(handle, PU_ERR_BIDI_DISABLED);
  if ((attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) != 0)
    return StoreFailure(handle, PU_ERR_PRINTER_OFFLINE);
  return 1;
}

// With the printer open: its level-2 block, the port name and the checks.
uint32_t ReadPrinterPort(PortHandle* handle, HANDLE printer) {
  DWORD needed = 0;
  if (GetPrinterA(printer, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return StoreFailure(handle, PU_ERR_FAILED);
  }
  handle->printerInfo = AllocZeroed(needed);
  if (handle->printerInfo == nullptr)
    return StoreFailure(handle, PU_ERR_NO_MEMORY);
  if (!GetPrinterA(printer, 2, static_cast<BYTE*>(handle->printerInfo), needed, &needed))
    return StoreFailure(handle, PU_ERR_FAILED);
  const auto* info = static_cast<const PRINTER_INFO_2A*>(handle->printerInfo);
  return CheckPortKindForOpen(handle, info->pPortName) &&
         CheckPrinterAttributes(handle, info->Attributes) && CopyPortName(handle, info->pPortName);
}

}  // namespace

uint32_t LookUpPrinterPort(PortHandle* handle, const char* name, const WCHAR* wideName) {
  HANDLE printer = nullptr;
  // The spooler's declarations take the names as writable; it never writes them.
  BOOL opened = name != nullptr ? OpenPrinterA(const_cast<char*>(name), &printer, nullptr)
                                : OpenPrinterW(const_cast<WCHAR*>(wideName), &printer, nullptr);
  if (!opened)
    return StoreFailure(handle, PU_ERR_FAILED);
  uint32_t found = ReadPrinterPort(handle, printer);
  ClosePrinter(printer);
  return found;
}

}  // namespace tlmpu
