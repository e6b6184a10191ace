// puOpen and puOpenW: the printer's port comes from the print spooler, then
// the port is opened as puOpenPort opens it.
#include "frame/handle_lifetime.h"
#include "base/port_handle.h"
#include "frame/printer_lookup.h"
#include "frame/transport_dispatch.h"

using namespace tlmpu;

namespace {

PortHandle* OpenPrinterPort(const char* name, const WCHAR* wideName, uint32_t flags) {
  PortHandle* handle = CreatePortHandle(flags);
  if (handle == nullptr)
    return nullptr;
  if (LookUpPrinterPort(handle, name, wideName) && OpenPortForHandle(handle))
    return handle;
  uint32_t code = handle->lastError;
  DestroyPortHandle(handle);
  FailWith(nullptr, code);  // the handle is gone: the thread alone hears why
  return nullptr;
}

}  // namespace

extern "C" PortHandle* PU_CALL puOpen(const char* printerName, uint32_t flags) {
  if (printerName == nullptr) {
    FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);
    return nullptr;
  }
  return OpenPrinterPort(printerName, nullptr, flags);
}

extern "C" PortHandle* PU_CALL puOpenW(const PuWideChar* printerName, uint32_t flags) {
  if (printerName == nullptr) {
    FailWith(nullptr, PU_ERR_INVALID_ARGUMENT);
    return nullptr;
  }
  return OpenPrinterPort(nullptr, printerName, flags);
}
